/*
 * Tests for UserDefaults, a key-value store kept in one binary property-list file at the path
 * given to its constructor. Each fixture test starts in a fresh temporary folder. The tests cover
 * round trips across instances, typed reads, recovery from damaged files and failed writes. They
 * also cover merging when several threads, instances or forked processes write the same file.
 * Several tests read the file while the writing instance is still alive, so each set, removeObject
 * or update has reached disk by the time it returns.
 */
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"

#include "support/ForkedChild.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <thread>

using namespace foundation;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// contents.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first because the fixture path sits in a subfolder that does not
// exist yet. ASSERT_TRUE in a void helper only returns from the helper, not from the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // Nothing creates the settings subfolder here, so the tests rely on the first writer to make
    // it.
    QString path() const { return m_dir.filePath(QStringLiteral("settings/tovquel.plist")); }

    // QTemporaryDir deletes the folder and its contents when the fixture is destroyed, so every
    // test starts with no settings file.
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(UserDefaultsTest, KeepsValuesInOneBinaryPlistAcrossInstances) {
    {
        UserDefaults defaults(path());
        defaults.set(PlistValue(true), "b");
        defaults.set(PlistValue("text"), "s");
        defaults.set(PlistValue(QByteArray("\x01\x02")), "d");
        defaults.set(PlistValue(QStringList{"x", "y"}), "list");
        defaults.set(PlistDictionary{{"entry", 1}}, "dict");
        defaults.set(PlistValue(1), "gone");
        // Setting and then removing "gone" leaves five keys, which the size check on the decoded
        // file counts.
        defaults.removeObject("gone");
        EXPECT_TRUE(defaults.lastWriteSucceeded());
    }
    const auto onDisk = PropertyListSerialization::decode(readFile(path()));
    ASSERT_TRUE(onDisk);
    // The file must carry the binary plist header, not merely decode.
    EXPECT_TRUE(readFile(path()).startsWith("bplist00"));
    EXPECT_EQ(onDisk->dictionary()->size(), 5u);

    UserDefaults reopened(path());
    EXPECT_TRUE(reopened.boolValue("b"));
    EXPECT_EQ(reopened.string("s"), QStringLiteral("text"));
    EXPECT_EQ(reopened.data("d"), QByteArray("\x01\x02"));
    EXPECT_EQ(reopened.stringArray("list"), (QStringList{"x", "y"}));
    EXPECT_EQ(reopened.dictionary("dict"), (PlistDictionary{{"entry", 1}}));
    EXPECT_FALSE(reopened.object("gone"));
    // The in-memory dictionary of a fresh instance must equal the decoded file as a whole.
    EXPECT_EQ(reopened.dictionaryRepresentation(), *onDisk->dictionary());
}

TEST_F(UserDefaultsTest, TypedReadsOfOtherKindsAreAbsent) {
    UserDefaults defaults(path());
    defaults.set(PlistValue("true"), "text");
    defaults.set(PlistValue(1), "number");
    defaults.set(PlistArray{"a", 2}, "mixed");
    // No typed getter converts a value of another kind. The string "true" is not a bool, a number
    // is not data, and a mixed array is not a string array. A missing key gives the same empty
    // result.
    for (const char* key : {"text", "number", "mixed", "missing"}) {
        EXPECT_FALSE(defaults.boolValue(key)) << key;
        EXPECT_FALSE(defaults.data(key)) << key;
        EXPECT_FALSE(defaults.dictionary(key)) << key;
        EXPECT_FALSE(defaults.stringArray(key)) << key;
    }
    // string() likewise refuses a number instead of formatting it.
    EXPECT_FALSE(defaults.string("number"));
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptBesideAndSettingsStartEmpty) {
    // The bytes open with the binary plist header but the rest is invalid, so a check on the
    // header alone would accept them.
    const QByteArray damaged = "bplist00 this is not what it claims";
    writeFile(path(), damaged);
    // Collects what is written to standard error while it lives, so the test can count the warning
    // lines.
    StderrCapture errors;
    {
        UserDefaults defaults(path());
        EXPECT_FALSE(defaults.object("anything"));
        defaults.set(PlistValue(1), "fresh");
    }
    // The damaged bytes are kept unchanged beside the file under the .damaged suffix. A new file
    // then holds the key written afterwards.
    EXPECT_EQ(readFile(path() + ".damaged"), damaged);
    EXPECT_EQ(UserDefaults(path()).object("fresh"), PlistValue(1));
    const QString text = errors.text();
    // Exactly one line is reported, and it names both the problem and where the copy went.
    EXPECT_EQ(text.count(u'\n'), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("damaged") && text.contains(path() + ".damaged"))
        << text.toStdString();

    // A second damaged file does not replace the first copy; a root that is
    // not a dictionary counts as damaged too.
    const QByteArray array = *PropertyListSerialization::encode(PlistArray{1});
    // A valid plist whose root is an array, which the store must also treat as damaged.
    writeFile(path(), array);
    EXPECT_TRUE(UserDefaults(path()).dictionaryRepresentation().empty());
    EXPECT_EQ(readFile(path() + ".damaged"), damaged);
    // With .damaged already taken, the next copy goes to .damaged-2, so the first copy survives.
    EXPECT_EQ(readFile(path() + ".damaged-2"), array);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsThePreviousFile) {
    UserDefaults defaults(path());
    defaults.set(PlistValue("first"), "k");
    const QByteArray before = readFile(path());
    StderrCapture errors;
    // From here on every write fails, while the value held in memory still changes.
    defaults.setWritesFailForTesting(true);
    defaults.set(PlistValue("second"), "k");
    EXPECT_FALSE(defaults.lastWriteSucceeded());
    // The file is byte for byte the one from before the failed write.
    EXPECT_EQ(readFile(path()), before);
    EXPECT_TRUE(errors.text().contains("unable to write")) << errors.text().toStdString();
    EXPECT_EQ(defaults.string("k"), QStringLiteral("second"));  // still held in memory

    defaults.setWritesFailForTesting(false);
    // The next successful write stores the whole memory state, including the "second" value the
    // failed write could not save.
    defaults.set(PlistValue(2), "other");
    EXPECT_EQ(UserDefaults(path()).string("k"), QStringLiteral("second"));
}

TEST_F(UserDefaultsTest, UpdatesOfOneDictionaryFromManyThreadsAllSurvive) {
    UserDefaults defaults(path());
    constexpr int threads = 4;
    constexpr int entriesPerThread = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Four threads each apply 25 read-modify-write updates to one key. Each callback must see
        // the latest value, or concurrent inserts would overwrite one another and fewer than 100
        // entries would remain.
        workers.emplace_back([&defaults, t] {
            for (int i = 0; i < entriesPerThread; ++i) {
                // The callback gets the current value, if any, and returns the value to store in
                // its place.
                defaults.update("dict", [&](std::optional<PlistValue> current) {
                    PlistDictionary entries = current && current->isDictionary()
                                                  ? *current->dictionary()
                                                  : PlistDictionary{};
                    entries.insert_or_assign(QStringLiteral("%1-%2").arg(t).arg(i), i);
                    return std::optional<PlistValue>(PlistValue(entries));
                });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(UserDefaults(path()).dictionary("dict")->size(),
              static_cast<size_t>(threads * entriesPerThread));
}

TEST(UserDefaultsStandard, LivesInTheConfigFolderAndCanBeRepointed) {
    // The expected path is built straight from XDG_CONFIG_HOME, so the comparison relies on that
    // variable being set.
    EXPECT_EQ(UserDefaults::standardFilePath(),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/tovquel/tovquel.plist");
    QTemporaryDir dir;
    const QString path = dir.filePath("a/defaults.plist");
    // Repointing replaces the shared instance. A value set under path a is not seen under path b,
    // and calling with no argument returns to the default file.
    UserDefaults::resetStandardForTesting(path);
    UserDefaults::standard().set(PlistValue(7), "n");
    EXPECT_TRUE(QFile::exists(path));
    UserDefaults::resetStandardForTesting(dir.filePath("b/defaults.plist"));
    EXPECT_FALSE(UserDefaults::standard().object("n"));
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().filePath(), UserDefaults::standardFilePath());
}

// Two instances on one file stand for two processes: each has its own memory.
TEST_F(UserDefaultsTest, WritesKeepKeysAnotherWriterChangedSinceTheyRead) {
    UserDefaults first(path());
    UserDefaults second(path());
    first.set(PlistValue(1), "a");
    EXPECT_FALSE(second.object("z"));  // second has read the file now
    first.set(PlistValue(2), "b");
    second.set(PlistValue(3), "c");
    // second removes "a", which it read from the file, so this removal must win over first's
    // earlier set.
    second.removeObject("a");
    first.update("dict", [](std::optional<PlistValue>) {
        return std::optional<PlistValue>(PlistDictionary{{"x", 1}});
    });
    // second has not seen first's dict in memory, so its update must read the file to get x before
    // inserting y.
    second.update("dict", [](std::optional<PlistValue> current) {
        PlistDictionary entries = current ? *current->dictionary() : PlistDictionary{};
        entries.insert_or_assign("y", 2);
        return std::optional<PlistValue>(PlistValue(entries));
    });

    // b comes from first, c from second, a is gone, and dict holds both entries. Each writer
    // merged only the keys it changed into the file's latest state.
    const PlistDictionary expected{
        {"b", 2}, {"c", 3}, {"dict", PlistDictionary{{"x", 1}, {"y", 2}}}};
    EXPECT_EQ(UserDefaults(path()).dictionaryRepresentation(), expected);
    EXPECT_EQ(first.dictionaryRepresentation(), expected);  // reads follow the file
}

TEST_F(UserDefaultsTest, TwoProcessesUpdatingOneFileLoseNothing) {
    constexpr int rounds = 40;
    // writer(process) returns a closure for a forked child. Each child sets 40 keys of its own and
    // adds 40 entries to one shared dictionary.
    auto writer = [this](int process) {
        return [this, process] {
            UserDefaults defaults(path());
            for (int i = 0; i < rounds; ++i) {
                defaults.set(PlistValue(i), QStringLiteral("p%1-%2").arg(process).arg(i));
                defaults.update("shared", [&](std::optional<PlistValue> current) {
                    PlistDictionary entries = current && current->isDictionary()
                                                  ? *current->dictionary()
                                                  : PlistDictionary{};
                    entries.insert_or_assign(QStringLiteral("%1-%2").arg(process).arg(i), i);
                    return std::optional<PlistValue>(PlistValue(entries));
                });
            }
            // The child's exit code tells whether its last write reached the file.
            return defaults.lastWriteSucceeded() ? 0 : 1;
        };
    };
    const pid_t one = startChild(writer(1));
    const pid_t two = startChild(writer(2));
    EXPECT_EQ(waitForChild(one).exitCode, 0);
    EXPECT_EQ(waitForChild(two).exitCode, 0);
    const PlistDictionary stored = UserDefaults(path()).dictionaryRepresentation();
    // 2 × 40 own keys plus the shared dictionary make 81 top-level entries. The shared dictionary
    // must hold all 80 inserts.
    EXPECT_EQ(stored.size(), static_cast<size_t>(2 * rounds + 1));
    EXPECT_EQ(stored.at("shared").dictionary()->size(), static_cast<size_t>(2 * rounds));
}

TEST_F(UserDefaultsTest, WriteBeyondAFileSizeLimitKeepsThePreviousFileAndIsReported) {
    UserDefaults(path()).set(PlistValue("kept"), "k");
    const QByteArray before = readFile(path());
    const ChildOutcome outcome = runInChild([this, &before] {
        // The child's file size limit is only 64 bytes above the existing file, so the 256 KiB
        // data value cannot be written.
        limitFileSize(static_cast<rlim_t>(before.size()) + 64);
        UserDefaults defaults(path());
        defaults.set(PlistValue(QByteArray(256 * 1024, 'x')), "big");
        // The return is inverted: exit code 0 means the failed write was correctly reported as a
        // failure.
        return defaults.lastWriteSucceeded() ? 1 : 0;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0) << "the failed write was reported as success";
    // The kept file must match its earlier bytes exactly. The folder listing then allows only the
    // plist and its lock file, and QDir::Hidden makes a dot-prefixed temporary show up too.
    EXPECT_EQ(readFile(path()), before);
    // No part-written temporary file is left behind.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"tovquel.plist", "tovquel.plist.lock"}));
}
