/*
 * Checks Predicate::period on a "Stay" entity with start and end dates. A span must be found
 * exactly when start < to and end >= from, the same as the plain pair of comparisons. This has to
 * hold for unsaved and stored objects, for spans written by another context or by another SQLite
 * connection, and for stores created before the span-length index existed. Each test loads a fresh
 * PersistentContainer on a file in a temporary folder. Times are given as hours from base.
 * titlesIn checks each query against the plain pair and the count, and one test reads SQLite's
 * EXPLAIN QUERY PLAN output.
 */
#include "StoreFixture.h"

#include "platform/objectstore/SqliteDatabase.h"

#include <sqlite3.h>

#include <QSet>

#include <optional>

namespace objectstore::testing {
namespace {

// Dates are handled in seconds, so an hour offset h becomes base + h * 3600.
constexpr double hour = 3600.0;
const Date base(700'000'000.0);

// "Stay": a title and a span of two dates; on request with the index of the
// span's length.
std::shared_ptr<ManagedObjectModel> makeStayModel(bool withSpanLengthIndex) {
    // start and end are indexed on their own and together as (end, start).
    auto model = std::make_shared<ManagedObjectModel>();
    EntityDescription& stay = model->addEntity(QStringLiteral("Stay"));
    stay.addAttribute(QStringLiteral("title"), AttributeType::text);
    stay.addAttribute(QStringLiteral("start"), AttributeType::date).indexed = true;
    stay.addAttribute(QStringLiteral("end"), AttributeType::date).indexed = true;
    stay.addCompoundIndex({QStringLiteral("end"), QStringLiteral("start")});
    if (withSpanLengthIndex) {
        // The span-length index shows up in the store as Stay_end_minus_start_index on "end" -
        // "start", as the last test checks.
        stay.addSpanLengthIndex(QStringLiteral("start"), QStringLiteral("end"));
    }
    return model;
}

// Runs SQL on the store file through a connection of its own, as another
// program (or another instance) would.
void runForeignSql(const QString& path, const QString& sql) {
    // The test opens a connection of its own and closes it after one exec, so the row reaches the
    // file without passing through the container.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << error;
    // sqlite3_exec leaves error null on success, and freeing null does nothing.
    sqlite3_free(error);
    sqlite3_close(handle);
}

class PeriodQueryTest : public ::testing::Test {
protected:
    // Every test starts with the span-length index. The last test reloads without it.
    void SetUp() override { load(true); }

    // A new container replaces any earlier one and loads the store at path(). A different
    // m_fileName set first gives a different file.
    void load(bool withSpanLengthIndex) {
        m_container = std::make_unique<PersistentContainer>(QStringLiteral("CoreData.Version1"),
                                                            makeStayModel(withSpanLengthIndex));
        const Status loaded = m_container->loadPersistentStore(path());
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    }

    // The file lies in the temporary folder, so each test starts from a new store.
    QString path() const { return m_folder.filePath(m_fileName); }
    ManagedObjectContext& view() { return *m_container->viewContext(); }

    static ManagedObjectPtr addStay(ManagedObjectContext& context, const QString& title,
                                    std::optional<double> startHour,
                                    std::optional<double> endHour) {
        ManagedObjectPtr stay = context.insertNewObject(QStringLiteral("Stay"));
        stay->setValue(QStringLiteral("title"), title);
        move(*stay, startHour, endHour);
        return stay;
    }

    static void move(ManagedObject& stay, std::optional<double> startHour,
                     std::optional<double> endHour) {
        // A missing hour becomes the empty Value, which neither the period nor the plain pair
        // matches. For example, hour 10 becomes base + 36000 s.
        stay.setValue(QStringLiteral("start"),
                      startHour ? Value(base + *startHour * hour) : Value());
        stay.setValue(QStringLiteral("end"), endHour ? Value(base + *endHour * hour) : Value());
    }

    static ManagedObjectPtr stayTitled(ManagedObjectContext& context, const QString& title) {
        auto found = context.fetch(
            FetchRequest(QStringLiteral("Stay"), Key(QStringLiteral("title")) == Value(title)));
        // Exactly one stay must carry the title. When none is found the result is nullptr.
        EXPECT_TRUE(found.ok() && found->size() == 1u) << title.toStdString();
        return found.ok() && !found->empty() ? found->front() : nullptr;
    }

    // period(10, 20) covers base + 36000 s up to base + 72000 s.
    static Predicate period(double fromHour, double toHour) {
        return Predicate::period(QStringLiteral("start"), QStringLiteral("end"),
                                 Value(base + fromHour * hour), Value(base + toHour * hour));
    }

    // The titles the period finds, sorted, after checking that the count and
    // the plain pair of comparisons answer the same.
    static QStringList titlesIn(ManagedObjectContext& context, double fromHour, double toHour) {
        // The reference is plain: a span ending exactly at from counts (end >= from), but one
        // starting exactly at to does not (start < to).
        const Predicate plain = Key(QStringLiteral("start")) < Value(base + toHour * hour) &&
                                Key(QStringLiteral("end")) >= Value(base + fromHour * hour);
        const auto titlesOf = [&context](const Predicate& predicate) {
            QStringList titles;
            auto objects = context.fetch(FetchRequest(QStringLiteral("Stay"), predicate));
            EXPECT_TRUE(objects.ok()) << objects.error().toStdString();
            for (const ManagedObjectPtr& object : objects.valueOr({})) {
                titles << object->value(QStringLiteral("title")).text().value_or(QString());
            }
            titles.sort();
            return titles;
        };
        const Predicate bounded = period(fromHour, toHour);
        const QStringList titles = titlesOf(bounded);
        EXPECT_EQ(titles, titlesOf(plain));
        // -1 when the count fails, so a failure cannot equal the list size.
        EXPECT_EQ(context.count(FetchRequest(QStringLiteral("Stay"), bounded)).valueOr(-1),
                  titles.size());
        return titles;
    }

    QTemporaryDir m_folder;
    QString m_fileName = QStringLiteral("stays.sqlite");
    std::unique_ptr<PersistentContainer> m_container;
};

// The period [10 h, 20 h) against spans of every kind: long ones that began
// long before, the edges, missing dates, an end before the start.
TEST_F(PeriodQueryTest, FindsEverySpanThatMeetsThePeriod) {
    struct Case {
        const char* title;
        std::optional<double> start;
        std::optional<double> end;
        bool found;
    };
    // Worked: "ends before it starts" (15 to 12) is found because 15 < 20 and 12 >= 10. "from long
    // before, ends before it" is not found because 9.5 < 10.
    const Case cases[] = {
        {"inside", 11, 12, true},
        {"from long before into it", -5000, 11, true},
        {"from long before across it", -9000, 9000, true},
        {"ends at its start", 5, 10, true},
        {"starts at its end", 20, 30, false},
        {"from long before, ends before it", -5000, 9.5, false},
        {"after it", 25, 26, false},
        {"no end", 11, std::nullopt, false},
        {"no start", std::nullopt, 11, false},
        {"ends before it starts", 15, 12, true},
    };
    QStringList expected;
    for (const Case& test : cases) {
        addStay(view(), QString::fromLatin1(test.title), test.start, test.end);
        if (test.found) {
            expected << QString::fromLatin1(test.title);
        }
    }
    expected.sort();
    // The same cases are checked before the save, against the context's unsaved objects, and after
    // it, against the store.
    EXPECT_EQ(titlesIn(view(), 10, 20), expected) << "unsaved";
    ASSERT_TRUE(view().save().ok());
    EXPECT_EQ(titlesIn(view(), 10, 20), expected) << "stored";
    // Periods before, after and far from every span.
    EXPECT_EQ(titlesIn(view(), -20000, -10000), QStringList());
    EXPECT_EQ(titlesIn(view(), 20000, 30000), QStringList());
    // Only the -9000 to 9000 span reaches hour 9000: its end 9000 >= 8999 and its start -9000 <
    // 9001.
    EXPECT_EQ(titlesIn(view(), 8999, 9001), QStringList({"from long before across it"}));
}

// The longest span is read with the query, so a longer span written by any
// writer (this context before or after its save, another context, another
// program on the same file) is found at the next query.
TEST_F(PeriodQueryTest, LongerSpansFromAnyWriterAreFound) {
    addStay(view(), QStringLiteral("short"), 11, 12);
    addStay(view(), QStringLiteral("later"), 30, 31);
    addStay(view(), QStringLiteral("leaves"), -100, 15);
    ASSERT_TRUE(view().save().ok());
    ASSERT_EQ(titlesIn(view(), 10, 20), QStringList({"leaves", "short"}));

    // Moved in this context, not yet saved: a stored span made longer into
    // the period, one moved out of it.
    move(*stayTitled(view(), QStringLiteral("later")), -20000, 14);
    // "leaves" now ends at hour 9, before the period's start at 10.
    move(*stayTitled(view(), QStringLiteral("leaves")), -100, 9);
    EXPECT_EQ(titlesIn(view(), 10, 20), QStringList({"later", "short"})) << "unsaved moves";
    ASSERT_TRUE(view().save().ok());
    EXPECT_EQ(titlesIn(view(), 10, 20), QStringList({"later", "short"})) << "saved moves";

    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    background->performAndWait([&] {
        // This span of 50010.5 hours ends just inside the period and comes from another context.
        addStay(*background, QStringLiteral("from another context"), -50000, 10.5);
        ASSERT_TRUE(background->save().ok());
    });
    EXPECT_EQ(titlesIn(view(), 10, 20), QStringList({"from another context", "later", "short"}));

    // The row is written directly into the table, with start and end as seconds since the
    // reference date, formatted with no decimals. It spans 90019 hours, the longest yet.
    runForeignSql(path(), QStringLiteral("INSERT INTO \"Stay\" (\"title\", \"start\", \"end\") "
                                         "VALUES ('from another program', %1, %2)")
                              .arg(base.timeIntervalSinceReferenceDate() - 90000 * hour, 0, 'f')
                              .arg(base.timeIntervalSinceReferenceDate() + 19 * hour, 0, 'f'));
    EXPECT_EQ(titlesIn(view(), 10, 20),
              QStringList({"from another context", "from another program", "later", "short"}));

    // A deletion of the longest span leaves the others found.
    view().deleteObject(stayTitled(view(), QStringLiteral("from another program")));
    ASSERT_TRUE(view().save().ok());
    EXPECT_EQ(titlesIn(view(), 10, 20), QStringList({"from another context", "later", "short"}));
}

// The query searches one range of the index of ends (bounded on both sides)
// and finds the longest span in its own index; without that index it is the
// plain pair of comparisons. It reads like the pair of comparisons.
TEST_F(PeriodQueryTest, SearchesABoundedRangeOfTheEnds) {
    // The helper builds the predicate's SQL for a model with or without the index. It runs EXPLAIN
    // QUERY PLAN on a read-only connection and joins the detail text of each plan row.
    const auto plan = [this](const Predicate& predicate, bool withSpanLengthIndex) {
        const std::shared_ptr<ManagedObjectModel> model = makeStayModel(withSpanLengthIndex);
        const EntityDescription* entity = model->entity(QStringLiteral("Stay"));
        QString sql = QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"Stay\" WHERE ");
        std::vector<Value> bindings;
        predicate.appendSql(*entity, sql, bindings);
        auto database = SqliteDatabase::openReadOnly(path(), 1000);
        EXPECT_TRUE(database.ok());
        auto statement = database.value()->prepare(sql);
        EXPECT_TRUE(statement.ok()) << statement.error().toStdString();
        // SQLite numbers parameters from 1, while the bindings vector starts at 0.
        for (size_t index = 0; index < bindings.size(); ++index) {
            EXPECT_TRUE((*statement)->bind(static_cast<int>(index) + 1, bindings[index]).ok());
        }
        QString details;
        while ((*statement)->step() == SqliteStatement::Step::row) {
            // The fourth column of an EXPLAIN QUERY PLAN row holds its detail text.
            details += (*statement)->value(3, AttributeType::text).text().value_or(QString()) +
                       QLatin1Char('\n');
        }
        (*statement)->reset();
        return details;
    };
    addStay(view(), QStringLiteral("one"), 1, 2);
    ASSERT_TRUE(view().save().ok());
    const Predicate titled = Key(QStringLiteral("title")).isNotNull();
    const Predicate bounded = Predicate::andPredicate({period(10, 20), titled});
    const QString withIndex = plan(bounded, true);
    // With the index the plan bounds end on both sides and uses the span-length index.
    EXPECT_TRUE(withIndex.contains(QStringLiteral("(end>? AND end<?)"))) << withIndex.toStdString();
    EXPECT_TRUE(withIndex.contains(QStringLiteral("Stay_end_minus_start_index")))
        << withIndex.toStdString();
    const QString withoutIndex = plan(bounded, false);
    // Without the index end has no upper bound, which is the plain pair.
    EXPECT_FALSE(withoutIndex.contains(QStringLiteral("end<?"))) << withoutIndex.toStdString();
    // A negated period does not use the span-length expression.
    EXPECT_FALSE(plan(!period(10, 20), true).contains(QStringLiteral("minus")));

    const Predicate plain =
        Predicate::andPredicate({Key(QStringLiteral("start")) < Value(base + 20 * hour),
                                 Key(QStringLiteral("end")) >= Value(base + 10 * hour), titled});
    // Both descriptions are equal, so the period reads as the plain comparisons.
    EXPECT_EQ(bounded.description(), plain.description());
    // "one" runs from hour 1 to 2: 1 < 1.5 and 2 >= 0.
    EXPECT_EQ(titlesIn(view(), 0, 1.5), QStringList({"one"}));
    // The only stay meets the period, so its negation counts none.
    EXPECT_EQ(view().count(FetchRequest(QStringLiteral("Stay"), !period(0, 1.5))).valueOr(-1), 0);
}

// A store written before the model had the index gets it at its next load,
// and answers as before.
TEST_F(PeriodQueryTest, ExistingStoresGetTheIndexAtTheirNextLoad) {
    // The first container is dropped before the model without the index writes a new file.
    m_container.reset();
    m_fileName = QStringLiteral("old.sqlite");
    load(false);
    addStay(view(), QStringLiteral("long"), -3000, 12);
    addStay(view(), QStringLiteral("short"), 13, 14);
    ASSERT_TRUE(view().save().ok());
    m_container.reset();
    // The first round adds the index to the old file. The second loads a store that already has it
    // and must give the same index and answers.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        load(true);
        auto database = SqliteDatabase::openReadOnly(path(), 1000);
        ASSERT_TRUE(database.ok());
        EXPECT_EQ(database.value()
                      ->queryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                  "'Stay_end_minus_start_index'"),
                                   AttributeType::text)
                      .value(),
                  Value(R"(CREATE INDEX "Stay_end_minus_start_index" ON "Stay"("end" - "start"))"));
        EXPECT_EQ(titlesIn(view(), 10, 20), QStringList({"long", "short"}));
        // The container is closed before the next round loads the file again.
        m_container.reset();
    }
}

}  // namespace
}  // namespace objectstore::testing
