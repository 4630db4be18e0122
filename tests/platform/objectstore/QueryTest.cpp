// Values and queries: what is stored comes back exactly, and every predicate
// answers the same in SQL (saved objects) and in memory (unsaved objects).

#include "StoreFixture.h"

#include <limits>

namespace objectstore::testing {
namespace {

class QueryTest : public StoreFixture {};

TEST_F(QueryTest, ValuesRoundTripExactlyThroughTheStore) {
    struct Case {
        const char* attribute;
        Value value;
    };
    const Case cases[] = {
        {"note", Value(QStringLiteral(""))},  // empty text, not NULL
        {"note", Value()},
        {"note", Value(QStringLiteral("it's \"quoted\" 100% _x_ \\ ñ 😀"))},
        {"data", Value(QByteArray())},  // empty data, not NULL
        {"data", Value(QByteArray("\0\1\2\xff", 4))},
        {"count", Value(std::numeric_limits<long long>::max())},
        {"count", Value(std::numeric_limits<long long>::min())},
        {"flag", Value(false)},
        {"date", Value(Date(733'000'000.123456))},
        {"date", Value(Date::distantPast())},
        {"amount", Value(decimal("12345678901234567890.123456789012345678"))},  // 38 digits
        {"amount", Value(decimal("-0.000000000000000000000000000000000001"))},
        {"amount", Value(decimal("10.00"))},
    };
    std::vector<ManagedObjectPtr> items;
    for (const Case& test : cases) {
        ManagedObjectPtr item = insertItem(view(), QStringLiteral("x"));
        ASSERT_TRUE(item->setValue(QString::fromLatin1(test.attribute), test.value));
        items.push_back(item);
    }
    ASSERT_TRUE(view().save().ok());

    std::shared_ptr<ManagedObjectContext> other = m_container->newBackgroundContext();
    other->performAndWait([&] {
        for (size_t index = 0; index < items.size(); ++index) {
            const Case& test = cases[index];
            Result<ManagedObjectPtr> read = other->existingObject(items[index]->objectID());
            ASSERT_TRUE(read.ok()) << read.error().toStdString();
            const Value stored = read.value()->value(QString::fromLatin1(test.attribute));
            EXPECT_EQ(stored, test.value)
                << test.attribute << " " << stored.description().toStdString();
            EXPECT_EQ(stored.type(), test.value.type()) << test.attribute;
        }
    });
}

// The texts of one statement are bound from buffers of the statement: each
// parameter must keep its own text, short or long, through the whole step.
TEST_F(QueryTest, EveryTextOfAStatementKeepsItsOwnValue) {
    const QString texts[] = {QStringLiteral("a"), QStringLiteral("b-short"),
                             QStringLiteral("a longer text past any small-string buffer"),
                             QStringLiteral("ñ 😀")};
    for (int row = 0; row < 3; ++row) {
        ManagedObjectPtr item = insertItem(view(), texts[row % 4] + QString::number(row));
        item->setValue(QStringLiteral("identifier"), texts[(row + 1) % 4]);
        item->setValue(QStringLiteral("note"), texts[(row + 3) % 4]);
        item->setValue(QStringLiteral("amount"), decimal("1.5"));
    }
    ASSERT_TRUE(view().save().ok());

    std::shared_ptr<ManagedObjectContext> other = m_container->newBackgroundContext();
    other->performAndWait([&] {
        const Key identifier(QStringLiteral("identifier"));
        const auto found =
            fetchAll(*other, identifier.in({texts[1], texts[2], QStringLiteral("z")}) &&
                                 Key(QStringLiteral("note")) != texts[2]);
        ASSERT_EQ(titles(found), (QStringList{"a0", "b-short1"}));
        for (size_t row = 0; row < found.size(); ++row) {
            EXPECT_EQ(found[row]->value(QStringLiteral("identifier")), Value(texts[row + 1]));
            EXPECT_EQ(found[row]->value(QStringLiteral("note")), Value(texts[(row + 3) % 4]));
        }
    });
}

// Without sort descriptors a fetch answers the store's order (by row), also
// when SQLite reads the rows through an index in another order, and a limit
// keeps the first rows in that order.
TEST_F(QueryTest, UnsortedFetchesAnswerTheStoresOrderWhateverIndexTheyUse) {
    const Date start(700'000'000.0);
    for (int index = 0; index < 6; ++index) {
        insertItem(view(), QString::number(index))
            ->setValue(QStringLiteral("date"), start - index * 3600.0);  // descending
    }
    ASSERT_TRUE(view().save().ok());
    const Predicate recent = Key(QStringLiteral("date")) >= start - 4 * 3600.0;
    EXPECT_EQ(titles(fetchAll(view(), recent)), (QStringList{"0", "1", "2", "3", "4"}));

    FetchRequest limited(QStringLiteral("Item"), recent);
    limited.fetchLimit = 2;
    Result<std::vector<ManagedObjectPtr>> firstTwo = view().fetch(limited);
    ASSERT_TRUE(firstTwo.ok());
    EXPECT_EQ(titles(*firstTwo), (QStringList{"0", "1"}));

    // With an unsaved change the stored rows still come first, in row order.
    insertItem(view(), QStringLiteral("new"))->setValue(QStringLiteral("date"), start);
    EXPECT_EQ(titles(fetchAll(view(), recent)), (QStringList{"0", "1", "2", "3", "4", "new"}));
    EXPECT_EQ(titles(*view().fetch(limited)), (QStringList{"0", "1"}));
}

TEST_F(QueryTest, DecimalsAreStoredAsTextNeverAsFloats) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("x"));
    item->setValue(QStringLiteral("amount"), decimal("0.1"));
    ASSERT_TRUE(view().save().ok());
    Result<std::vector<Dictionary>> rows = view().fetchDictionaries([] {
        FetchRequest request(QStringLiteral("Item"));
        request.propertiesToFetch = {QStringLiteral("amount")};
        return request;
    }());
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->front().at(QStringLiteral("amount")), Value(decimal("0.10")));
    // 10 == 10.00 in predicates, in SQL and in memory alike.
    item->setValue(QStringLiteral("amount"), decimal("10"));
    EXPECT_EQ(countOf(view(), Key(QStringLiteral("amount")) == decimal("10.00")), 1);
    ASSERT_TRUE(view().save().ok());
    EXPECT_EQ(countOf(view(), Key(QStringLiteral("amount")) == decimal("10.00")), 1);
}

TEST_F(QueryTest, ValuesNeverBecomeSqlText) {
    const QStringList hostile = {
        QStringLiteral("O'Brien"),      QStringLiteral("100%"),
        QStringLiteral("a_b"),          QStringLiteral("'; DROP TABLE Item; --"),
        QStringLiteral("\" OR 1=1 --"), QStringLiteral("plain")};
    for (const QString& title : hostile) {
        insertItem(view(), title, title);
    }
    ASSERT_TRUE(view().save().ok());
    for (const QString& title : hostile) {
        EXPECT_EQ(titles(fetchAll(view(), Key(QStringLiteral("title")) == title)),
                  QStringList{title});
    }
    // CONTAINS is a plain substring test: % and _ are no wildcards.
    EXPECT_EQ(titles(fetchAll(view(), Key(QStringLiteral("note")).contains(QStringLiteral("%")))),
              QStringList{QStringLiteral("100%")});
    EXPECT_EQ(titles(fetchAll(view(), Key(QStringLiteral("note")).contains(QStringLiteral("_")))),
              QStringList{QStringLiteral("a_b")});
    EXPECT_EQ(countOf(view(), Key(QStringLiteral("note"))
                                  .in({QStringLiteral("'; DROP TABLE Item; --"),
                                       QStringLiteral("O'Brien")})),
              2);
    EXPECT_EQ(countOf(view(), Predicate()), hostile.size());
}

TEST_F(QueryTest, PredicatesAnswerAlikeInSqlAndInMemory) {
    // note: absent, "", "a", "ab", "B"; count: absent, 1, 2, 3, 4 (in order).
    const Value notes[] = {Value(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("ab"),
                           QStringLiteral("B")};
    const Key note(QStringLiteral("note"));
    const Key count(QStringLiteral("count"));
    const Key amount(QStringLiteral("amount"));
    struct Case {
        const char* name;
        Predicate predicate;
        QStringList expected;  // titles, ascending
    };
    const Case cases[] = {
        {"== nil", note.isNull(), {"0"}},
        {"!= nil", note.isNotNull(), {"1", "2", "3", "4"}},
        {"== empty", note == QStringLiteral(""), {"1"}},
        {"!= value keeps nil", note != QStringLiteral("a"), {"0", "1", "3", "4"}},
        {"IN", note.in({QStringLiteral("a"), QStringLiteral("B")}), {"2", "4"}},
        {"NOT IN keeps nil", !note.in({QStringLiteral("a"), QStringLiteral("B")}), {"0", "1", "3"}},
        {"IN with nil", note.in({Value(), QStringLiteral("a")}), {"0", "2"}},
        {"NOT IN with nil", !note.in({Value(), QStringLiteral("a")}), {"1", "3", "4"}},
        {"empty IN", note.in(std::vector<Value>{}), {}},
        {"CONTAINS is case-sensitive", note.contains(QStringLiteral("b")), {"3"}},
        {"NOT CONTAINS keeps nil", !note.contains(QStringLiteral("a")), {"0", "1", "4"}},
        {"BEGINSWITH", note.beginsWith(QStringLiteral("a")), {"2", "3"}},
        {"text order is binary", note < QStringLiteral("a"), {"1", "4"}},
        {"NOT < keeps nil", !(note < QStringLiteral("a")), {"0", "2", "3"}},
        {"< nil is false", count < Value(), {}},
        {"range", count >= 2 && count <= 3, {"2", "3"}},
        {"NOT AND", !(count >= 2 && count <= 3), {"0", "1", "4"}},
        {"OR", count == 1 || note == QStringLiteral("B"), {"1", "4"}},
        {"NOT OR", !(count == 1 || note == QStringLiteral("B")), {"0", "2", "3"}},
        {"decimal order by value", amount > decimal("9.5"), {"1", "2", "3"}},
        {"TRUE", Predicate::truePredicate(), {"0", "1", "2", "3", "4"}},
        {"FALSE", Predicate::falsePredicate(), {}},
        {"empty OR", Predicate::orPredicate({}), {}},
        {"NOT empty AND", !Predicate::andPredicate({}), {}},
    };
    // amounts 9, 10, 10.5 (text order would put 9 last), 100, absent
    const Value amounts[] = {decimal("9"), decimal("10"), decimal("10.5"), decimal("100"), Value()};

    auto fill = [&](ManagedObjectContext& context) {
        for (int index = 0; index < 5; ++index) {
            ManagedObjectPtr item = insertItem(context, QString::number(index), notes[index]);
            item->setValue(QStringLiteral("count"), index == 0 ? Value() : Value(index));
            item->setValue(QStringLiteral("amount"), amounts[index]);
        }
    };
    auto check = [&](ManagedObjectContext& context, const char* where) {
        for (const Case& test : cases) {
            EXPECT_EQ(titles(fetchAll(context, test.predicate, {{QStringLiteral("title"), true}})),
                      test.expected)
                << where << ": " << test.name << ": " << test.predicate.description().toStdString();
            EXPECT_EQ(countOf(context, test.predicate), test.expected.size()) << where << test.name;
        }
    };
    fill(view());
    check(view(), "unsaved");
    ASSERT_TRUE(view().save().ok());
    std::shared_ptr<ManagedObjectContext> fresh = m_container->newBackgroundContext();
    fresh->performAndWait([&] { check(*fresh, "stored"); });
}

TEST_F(QueryTest, SortsMergeStoredAndUnsavedObjects) {
    const char* stored[] = {"10", "9", "100"};
    for (const char* amount : stored) {
        insertItem(view(), QString::fromLatin1(amount))
            ->setValue(QStringLiteral("amount"), decimal(amount));
    }
    insertItem(view(), QStringLiteral("none"));
    ASSERT_TRUE(view().save().ok());
    insertItem(view(), QStringLiteral("9.5"))->setValue(QStringLiteral("amount"), decimal("9.5"));
    const std::vector<SortDescriptor> ascending{{QStringLiteral("amount"), true}};
    const std::vector<SortDescriptor> descending{{QStringLiteral("amount"), false}};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(titles(fetchAll(view(), Predicate(), ascending)),
                  (QStringList{"none", "9", "9.5", "10", "100"}));
        EXPECT_EQ(titles(fetchAll(view(), Predicate(), descending)),
                  (QStringList{"100", "10", "9.5", "9", "none"}));
        FetchRequest limited(QStringLiteral("Item"));
        limited.sortDescriptors = descending;
        limited.fetchLimit = 2;
        EXPECT_EQ(titles(view().fetch(limited).value()), (QStringList{"100", "10"}));
        EXPECT_EQ(view().count(limited).value(), 2);
        ASSERT_TRUE(view().save().ok());  // the second round reads the same from SQL
    }
}

TEST_F(QueryTest, PeriodQueriesOnDates) {
    // Events overlap an interval when they start before its end and end at or
    // after its start; here as the date column compared on both sides.
    const Date start(700'000'000.0);
    const double hour = 3600.0;
    for (int index = -3; index <= 3; ++index) {
        insertItem(view(), QString::number(index))
            ->setValue(QStringLiteral("date"), start + index * hour);
    }
    ASSERT_TRUE(view().save().ok());
    const Key date(QStringLiteral("date"));
    EXPECT_EQ(titles(fetchAll(view(), date >= start - hour && date < start + 2 * hour,
                              {{QStringLiteral("date"), true}})),
              (QStringList{"-1", "0", "1"}));
}

TEST_F(QueryTest, DistinctValuesAndDictionaries) {
    const char* rows[][2] = {{"b", "2"}, {"a", "1"}, {"b", "3"}, {"c", "4"}};
    for (const auto& row : rows) {
        ManagedObjectPtr item = insertItem(view(), QString::fromLatin1(row[0]));
        item->setValue(QStringLiteral("count"), QString::fromLatin1(row[1]).toLongLong());
    }
    insertItem(view(), QStringLiteral("d"))->setValue(QStringLiteral("amount"), decimal("10.0"));
    insertItem(view(), QStringLiteral("e"))->setValue(QStringLiteral("amount"), decimal("10"));
    for (int round = 0; round < 2; ++round) {
        Result<std::vector<Value>> distinct =
            view().distinctValues(QStringLiteral("Item"), QStringLiteral("title"));
        ASSERT_TRUE(distinct.ok());
        EXPECT_EQ(distinct->size(), 5u);
        EXPECT_EQ(view().distinctValues(QStringLiteral("Item"), QStringLiteral("amount"))->size(),
                  1u);

        // Distinct titles, most recent (highest count) first: the first row of
        // each title in sort order stays.
        FetchRequest request(QStringLiteral("Item"), Key(QStringLiteral("count")).isNotNull());
        request.propertiesToFetch = {QStringLiteral("title")};
        request.returnsDistinctResults = true;
        request.sortDescriptors = {{QStringLiteral("count"), false}};
        Result<std::vector<Dictionary>> dictionaries = view().fetchDictionaries(request);
        ASSERT_TRUE(dictionaries.ok());
        QStringList found;
        for (const Dictionary& dictionary : *dictionaries) {
            found << *dictionary.at(QStringLiteral("title")).text();
        }
        EXPECT_EQ(found, (QStringList{"c", "b", "a"}));
        ASSERT_TRUE(view().save().ok());
    }
}

TEST_F(QueryTest, ReusedFetchesBindTheirOwnValuesPastTheKeptStatements) {
    std::vector<ManagedObjectPtr> items;
    for (int n = 0; n < 100; ++n) {
        items.push_back(insertItem(view(), QStringLiteral("t%1").arg(n)));
        items.back()->setValue(QStringLiteral("count"), Value(n));
    }
    ASSERT_TRUE(view().save().ok());
    // More kinds of fetch (an IN list of each length) than are kept, run
    // twice, each time with other values, between lookups by identifier.
    for (int round = 0; round < 2; ++round) {
        for (int length = 1; length <= 90; ++length) {
            std::vector<Value> counts;
            for (int n = 0; n < length; ++n) {
                counts.push_back(Value(round == 0 ? n : 99 - n));
            }
            FetchRequest request(QStringLiteral("Item"), Key(QStringLiteral("count")).in(counts));
            request.sortDescriptors = {{QStringLiteral("count"), true}};
            request.fetchLimit = 1;
            Result<std::vector<ManagedObjectPtr>> found = view().fetch(request);
            ASSERT_TRUE(found.ok()) << found.error().toStdString();
            ASSERT_EQ(found->size(), 1u);
            EXPECT_EQ(found->front()->value(QStringLiteral("count")),
                      Value(round == 0 ? 0 : 99 - length + 1))
                << round << " " << length;
            const ManagedObjectPtr& item = items[static_cast<size_t>(length)];
            Result<ManagedObjectPtr> again = view().existingObject(item->objectID());
            ASSERT_TRUE(again.ok());
            EXPECT_EQ(again.value(), item);
        }
    }
}

TEST_F(QueryTest, InvalidRequestsAreErrorsNotCrashes) {
    struct Case {
        const char* name;
        FetchRequest request;
    };
    FetchRequest badSort(QStringLiteral("Item"));
    badSort.sortDescriptors = {{QStringLiteral("missing"), true}};
    const Case cases[] = {
        {"unknown entity", FetchRequest(QStringLiteral("Nope"))},
        {"unknown attribute", FetchRequest(QStringLiteral("Item"), Key(QStringLiteral("x")) == 1)},
        {"wrong value type",
         FetchRequest(QStringLiteral("Item"), Key(QStringLiteral("count")) == "1")},
        {"CONTAINS on a number",
         FetchRequest(QStringLiteral("Item"), Key(QStringLiteral("count")).contains("1"))},
        {"unknown sort key", badSort},
    };
    for (const Case& test : cases) {
        Result<std::vector<ManagedObjectPtr>> result = view().fetch(test.request);
        EXPECT_FALSE(result.ok()) << test.name;
        EXPECT_FALSE(result.error().isEmpty()) << test.name;
        EXPECT_FALSE(view().count(test.request).ok()) << test.name;
    }
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("x"));
    EXPECT_FALSE(item->setValue(QStringLiteral("count"), QStringLiteral("12")));
    EXPECT_FALSE(item->setValue(QStringLiteral("missing"), 1));
    EXPECT_TRUE(item->value(QStringLiteral("count")).isNull());
    EXPECT_EQ(view().insertNewObject(QStringLiteral("Nope")), nullptr);
}

TEST(PredicateTest, DescriptionReadsLikeTheQuery) {
    const Predicate predicate =
        (Key(QStringLiteral("rawStatus")) != "VIS") &&
        Key(QStringLiteral("rawAccessLevel")).in({"owned", "sharedReadOnly"});
    EXPECT_EQ(predicate.description(),
              QStringLiteral(
                  R"((rawStatus != "VIS") AND (rawAccessLevel IN {"owned", "sharedReadOnly"}))"));
}

}  // namespace
}  // namespace objectstore::testing
