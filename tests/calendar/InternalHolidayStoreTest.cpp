#include "calendar/InternalHolidayStore.h"

#include "CalendarTestSupport.h"
#include "support/LogCapture.h"

#include "core/NamedColors.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace calendartest;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::ScopedEnvironment;
using Type = CalendarEntry::EntryType;

PlistDictionary definition(const char* identifier, PlistDictionary fields) {
    fields.emplace("identifier", identifier);
    fields.emplace("title", identifier);
    fields.emplace("comment", "");
    fields.emplace("holidayType", "PUB");
    return fields;
}

RuleBasedDateHolidayDefinition rule(int month, std::optional<int> day,
                                    std::optional<int> weekday = {},
                                    std::optional<int> ordinal = {},
                                    std::optional<int> offset = {}) {
    RuleBasedDateHolidayDefinition definition;
    definition.identifier = "R";
    definition.month = month;
    definition.monthDayNumber = day;
    definition.weekday = weekday;
    definition.weekdayOrdinal = ordinal;
    definition.offset = offset;
    return definition;
}

constexpr int sunday = 1, monday = 2, thursday = 5;

class InternalHolidayStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        foundation::UserDefaults::resetStandardForTesting(m_dir.filePath("defaults.plist"));
    }
    void TearDown() override {
        foundation::UserDefaults::resetStandardForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    QString writeFile(const QByteArray& bytes) {
        const QString path = m_dir.filePath(QString("holidays-%1.plist").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString writeFile(const PlistValue& value) {
        return writeFile(*foundation::PropertyListSerialization::encode(value));
    }

    ScopedEnvironment environment;
    QTemporaryDir m_dir;
    int m_files = 0;
};

TEST_F(InternalHolidayStoreTest, RulesGiveTheirDayOfTheYear) {
    const struct {
        const char* name;
        RuleBasedDateHolidayDefinition rule;
        int year;
        std::optional<Date> date;
    } cases[] = {
        {"fixed day", rule(7, 4), 2026, berlin(2026, 7, 4)},
        {"fourth Thursday", rule(11, {}, thursday, 4), 2026, berlin(2026, 11, 26)},
        // 1 June 2026 is itself a Monday.
        {"last Monday", rule(5, {}, monday, -1), 2026, berlin(2026, 5, 25)},
        {"last Sunday", rule(3, {}, sunday, -1), 2026, berlin(2026, 3, 29)},
        // The anchor of the year before lands in this year.
        {"positive offset over the year's end", rule(12, {}, thursday, 4, 10), 2026,
         berlin(2026, 1, 4)},
        {"negative offset over the year's end", rule(1, {}, monday, 1, -7), 2026,
         berlin(2026, 12, 28)},
        {"offset inside the year", rule(11, {}, thursday, 4, 1), 2026, berlin(2026, 11, 27)},
        {"fixed day on its weekday", rule(12, 27, monday), 2027, berlin(2027, 12, 27)},
        {"fixed day on another weekday", rule(12, 27, monday), 2026, std::nullopt},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rule.occurrenceDate(c.year, calendar()), c.date);
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(InternalHolidayStoreTest, ImpossibleRulesReportAndGiveNoDay) {
    const struct {
        RuleBasedDateHolidayDefinition rule;
        const char* line;
    } cases[] = {
        {rule(13, 1),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: Unable to "
         "determine date from month and monthDayNumber\n"},
        {rule(5, {}, monday),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: Unable "
         "to determine date\n"},
        {rule(5, {}, monday, 0),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: "
         "Invalid weekdayOrdinal\n"},
        {rule(5, {}, monday, -2),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: "
         "Invalid weekdayOrdinal\n"},
        {rule(13, {}, monday, -1),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: "
         "Invalid month number\n"},
        {rule(5, {}, monday, 1, 800),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: No date for weekdayOrdinal "
         "plus positive offset\n"
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: Unable to determine date from "
         "weekday and weekdayOrdinal\n"},
        {rule(5, {}, monday, 1, -800),
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: No date for weekdayOrdinal "
         "plus negative offset\n"
         "Error in RuleBasedDateHolidayDefinition.occurrenceDate: Unable to determine date from "
         "weekday and weekdayOrdinal\n"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(c.rule.occurrenceDate(2026, calendar()));
        EXPECT_EQ(log.text(), c.line);
    }
    // Ordinals past the month's last such weekday, and days past its end,
    // give no day rather than one of a later month or year.
    for (int ordinal : {5, 9, 100000}) {
        LogCapture log;
        EXPECT_FALSE(rule(2, {}, monday, ordinal).occurrenceDate(2026, calendar()));
        EXPECT_TRUE(log.contains("No date for weekdayOrdinal"));
    }
    LogCapture log;
    EXPECT_EQ(rule(3, {}, monday, 5).occurrenceDate(2026, calendar()), berlin(2026, 3, 30));
    EXPECT_FALSE(rule(2, 30).occurrenceDate(2026, calendar()));
    EXPECT_FALSE(InternalHolidayStore::dateFromPlistDateString("2026-04-31", calendar()));
    EXPECT_EQ(InternalHolidayStore::dateFromPlistDateString("2028-02-29", calendar()),
              berlin(2028, 2, 29));
}

TEST_F(InternalHolidayStoreTest, DateStringsWithBlanksAreRefusedLikeAnyOtherMalformedOne) {
    for (const char* text : {" 2025-04-21", "2025-04-21 ", "2025- 04-21", "2025-04 -21",
                             "2025-04-\t21", "2025-\n04-21"}) {
        LogCapture log;
        EXPECT_FALSE(InternalHolidayStore::dateFromPlistDateString(text, calendar())) << text;
        EXPECT_EQ(log.text(), "Error in Date.init: Invalid plistDateString\n") << text;
    }
    EXPECT_EQ(InternalHolidayStore::dateFromPlistDateString("2025-04-21", calendar()),
              berlin(2025, 4, 21));
}

TEST_F(InternalHolidayStoreTest, ReadingDropsBadDefinitionsWithTheirLines) {
    const PlistDictionary file{
        {"precalculated",
         PlistDictionary{
             {"XX",
              PlistArray{
                  definition("good", {{"dates", QStringList{"2026-04-05", "2026-13-01", "2026-02",
                                                            "x-1-1", "2026-01-00"}}}),
                  definition("noDates", {{"dates", QStringList{"2026-01-32"}}}),
                  definition("datesNotArray", {{"dates", "2026-04-05"}}),
              }}}},
        {"ruleBased",
         PlistDictionary{{"XX",
                          PlistArray{
                              definition("lowerCaseType", {{"holidayType", "pub"}, {"month", 1}}),
                              PlistDictionary{{"identifier", "noTitle"}},
                              definition("noMonth", {{"monthDayNumber", 1}}),
                              definition("weekday", {{"month", 5},
                                                     {"weekdaySymbol", "Mon"},
                                                     {"weekdayOrdinal", -1},
                                                     {"offset", "x"}}),
                          }}}},
    };
    // The weekday names of the file are English whatever the user's locale.
    environment.setLocale(foundation::Locale("de_DE"));
    LogCapture log;
    const auto store = InternalHolidayStore::initForRegionCode("XX", writeFile(PlistValue(file)));

    ASSERT_EQ(store->fixedDatesDefinitions.size(), 1u);
    EXPECT_EQ(store->fixedDatesDefinitions[0].occurrences, std::vector<Date>{berlin(2026, 4, 5)});
    ASSERT_EQ(store->ruleBasedDatesDefinitions.size(), 1u);
    const auto& weekday = store->ruleBasedDatesDefinitions[0];
    EXPECT_EQ(weekday.weekday, monday);
    EXPECT_EQ(weekday.weekdayOrdinal, -1);
    EXPECT_FALSE(weekday.offset);
    const std::string invalidDate = "Error in Date.init: Invalid plistDateString\n";
    EXPECT_EQ(log.text(), invalidDate + invalidDate + invalidDate + invalidDate + invalidDate +
                              "Error in PrecalculatedDateHolidayDefinition.init: No dates\n"
                              "Error in PrecalculatedDateHolidayDefinition.init: No dates\n"
                              "Unsupported holidayType: pub\n"
                              "Error in RuleBasedDateHolidayDefinition.init: No holidayType\n"
                              "Error in RuleBasedDateHolidayDefinition.init: No title\n"
                              "Error in RuleBasedDateHolidayDefinition.init: No month\n");
}

TEST_F(InternalHolidayStoreTest, MissingOrDamagedFilesGiveAnEmptyStoreSilently) {
    const QString sectionsOfWrongShape = writeFile(PlistValue(PlistDictionary{
        {"precalculated", PlistArray{}}, {"ruleBased", PlistDictionary{{"XX", "text"}}}}));
    const QString files[] = {m_dir.filePath("missing.plist"),
                             writeFile(QByteArray("bplist00\x01")),
                             writeFile(QByteArray("<plist><dict><key>")),
                             writeFile(PlistValue(PlistArray{})),
                             sectionsOfWrongShape,
                             InternalHolidayStore::defaultDataFilePath()};
    LogCapture log;
    for (const QString& path : files) {
        const auto store = InternalHolidayStore::initForRegionCode("XX", path);
        EXPECT_TRUE(store->fixedDatesDefinitions.empty());
        EXPECT_TRUE(store->ruleBasedDatesDefinitions.empty());
        EXPECT_FALSE(InternalHolidayStore::ruleBasedDefinitions("XX", path));
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(InternalHolidayStoreTest, EntriesOfAYearStartInsideTheInterval) {
    const PlistDictionary file{
        {"precalculated",
         PlistDictionary{{"XX", PlistArray{definition(
                                    "easter", {{"holidayType", "REG"},
                                               {"dates", QStringList{"2026-04-05", "2027-03-28",
                                                                     "2027-01-01"}}})}}}},
        {"ruleBased",
         PlistDictionary{
             {"XX", PlistArray{definition("newYear", {{"month", 1}, {"monthDayNumber", 1}}),
                               definition("lateMay", {{"month", 5},
                                                      {"weekdaySymbol", "Mon"},
                                                      {"weekdayOrdinal", -1},
                                                      {"holidayType", "NPU"}})}}}},
    };
    const auto store = InternalHolidayStore::initForRegionCode("XX", writeFile(PlistValue(file)));
    const auto entries =
        store->holidayEntries(DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)), calendar());

    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->title, "newYear");
    EXPECT_EQ(entries[0]->entryType, Type::fixedPublicHoliday);
    EXPECT_EQ(entries[0]->dateInterval, DateInterval(berlin(2026, 1, 1), berlin(2026, 1, 2)));
    EXPECT_TRUE(entries[0]->isAllDay);
    EXPECT_EQ(entries[0]->contentColors, QList<QColor>{QColor::fromRgbF(1, 0, 1)});
    EXPECT_EQ(entries[0]->barLabelStyle, BarLabelStyle::none);
    EXPECT_EQ(entries[1]->title, "easter");
    EXPECT_EQ(entries[1]->entryType, Type::fixedRegionalHoliday);
    EXPECT_EQ(entries[2]->title, "lateMay");
    EXPECT_EQ(entries[2]->dateInterval.start(), berlin(2026, 5, 25));

    LogCapture log;
    EXPECT_FALSE(CalendarEntry::initFromPrecalculatedHoliday(
        store->fixedDatesDefinitions[0], berlin(2026, 4, 6), calendar(), BarLabelStyle::none, 0));
    EXPECT_EQ(log.text(), "Error in CalendarEntry.init: Invalid occurrence date\n");
}

TEST_F(InternalHolidayStoreTest, SwitchingTheBuiltInCalendarPostsOnlyOnChange) {
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        InternalHolidayStore::changeNotificationName(), [&](const auto&) { ++posts; });
    EXPECT_TRUE(InternalHolidayStore::isBuiltInCalendarOn());
    InternalHolidayStore::setBuiltInCalendarOn(true);
    EXPECT_EQ(posts, 0);
    InternalHolidayStore::setBuiltInCalendarOn(false);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(InternalHolidayStore::isBuiltInCalendarOn());
    InternalHolidayStore::setBuiltInCalendarOn(false);
    EXPECT_EQ(posts, 1);
}

TEST_F(InternalHolidayStoreTest, PackagedListCoversItsRegions) {
    const struct {
        const char* region;
        Date date;
        const char* title;
    } samples[] = {
        {"US", berlin(2026, 11, 26), "Thanksgiving Day"},
        {"CA", berlin(2026, 5, 18), "Victoria Day"},
        {"GB", berlin(2026, 12, 28), "Boxing Day (observed)"},
        {"IE", berlin(2026, 10, 26), "October Bank Holiday"},
        {"AU", berlin(2026, 1, 26), "Australia Day"},
        {"NZ", berlin(2026, 10, 26), "Labour Day"},
        {"DE", berlin(2026, 4, 6), "Easter Monday"},
        {"AT", berlin(2026, 10, 26), "National Day"},
        {"CH", berlin(2026, 8, 1), "Swiss National Day"},
        {"FR", berlin(2026, 7, 14), "Bastille Day"},
        {"BE", berlin(2026, 7, 21), "Belgian National Day"},
        {"NL", berlin(2026, 4, 27), "King's Day"},
        {"ES", berlin(2026, 10, 12), "National Day of Spain"},
        {"IT", berlin(2026, 6, 2), "Republic Day"},
        {"PL", berlin(2026, 5, 3), "Constitution Day"},
        {"SE", berlin(2026, 6, 19), "Midsummer Eve"},
        {"DK", berlin(2026, 5, 14), "Ascension Day"},
        {"NO", berlin(2026, 5, 17), "Constitution Day"},
    };
    LogCapture log;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.region);
        const auto store = InternalHolidayStore::initForRegionCode(sample.region);
        const auto entries =
            store->holidayEntries(DateInterval(sample.date, sample.date + 86400 - 1), calendar());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front()->title, sample.title);
        EXPECT_GE(
            store->holidayEntries(DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)), calendar())
                .size(),
            8u);
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(
        InternalHolidayStore::initForRegionCode("ZZ")
            ->holidayEntries(DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)), calendar())
            .size());
}

}  // namespace
