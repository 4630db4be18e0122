#include "platform/foundation/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Log, EntriesHaveTheCommonShape) {
    struct Case {
        bool error;
        const char* message;
        const char* function;
        const char* file;
        int line;
        const char* expected;
    };
    // The file is reduced to its last path component, ignoring a trailing slash ("dir/x.cpp/" →
    // x.cpp). An empty file or message stays empty, and a message with a line break is kept as is.
    const Case cases[] = {
        {true, "No fileURL", "removeFileAtURL(_:)", "/src/core/FileManager.cpp", 178,
         "Error in <FileManager.cpp> removeFileAtURL(_:) [#178] No fileURL\n\n"},
        {false, "called", "startStoreSync()", "Store.cpp", 7, "<Store.cpp>: startStoreSync() [#7] called\n\n"},
        {true, "", "f()", "", 1, "Error in <> f() [#1] \n\n"},
        {false, "", "f()", "", 1, "<>: f() [#1] \n\n"},
        {true, "a\nb", "f()", "dir/x.cpp/", 12, "Error in <x.cpp> f() [#12] a\nb\n\n"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        if (c.error) {
            logError(QString::fromUtf8(c.message), QString::fromUtf8(c.function), c.file, c.line);
        } else {
            logWarning(QString::fromUtf8(c.message), QString::fromUtf8(c.function), c.file, c.line);
        }
        EXPECT_EQ(capture.text(), c.expected);
    }
}

TEST(Log, MacrosUseTheCallersFileNameAndDirectLinesHaveOneLineFeed) {
    LogCapture capture;
    LOG_ERROR(QStringLiteral("No window"), QStringLiteral("show()"));
    // The line number depends on where the macro sits, so only the prefix is compared; rfind with
    // position 0 checks that the text starts with it.
    EXPECT_EQ(capture.text().rfind("Error in <LogTest.cpp> show() [#", 0), 0u);
    capture.clear();
    printLine(QStringLiteral("Wrong rawValue for CustodyEventType, defaulting to .care"));
    EXPECT_EQ(capture.text(), "Wrong rawValue for CustodyEventType, defaulting to .care\n");
    // A fixed file name replaces the caller's.
    capture.clear();
    // The _IN macros use the given name in place of the file and leave the line number empty
    // ("[#]").
    LOG_ERROR_IN("CloudKitStore+CoreData", QStringLiteral("failed"), QStringLiteral("f()"));
    LOG_WARNING_IN("PersonManagedObject+Extension", QStringLiteral("called"),
                   QStringLiteral("g()"));
    EXPECT_EQ(capture.entries(),
              "Error in <CloudKitStore+CoreData> f() [#] failed\n\n"
              "<PersonManagedObject+Extension>: g() [#] called\n\n");
}

TEST(Log, ConcurrentEntriesNeverInterleave) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes 40 copies of its own letter, so two entries written into each other
        // would show mixed letters.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                logWarning(QString(40, QChar(u'a' + t)), QStringLiteral("f()"), "x.cpp", i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const std::string text = capture.text();
    size_t pos = 0;
    int entries = 0;
    while ((pos = text.find("<x.cpp>: f() [#", pos)) != std::string::npos) {
        const size_t end = text.find("\n\n", pos);
        ASSERT_NE(end, std::string::npos);
        // The message runs from after the "] " of the header up to the blank line that ends the
        // entry.
        const std::string message = text.substr(text.find("] ", pos) + 2, end - text.find("] ", pos) - 2);
        EXPECT_EQ(message, std::string(40, message[0]));
        pos = end;
        ++entries;
    }
    // 4 threads × 200 entries each.
    EXPECT_EQ(entries, 800);
}

}  // namespace
