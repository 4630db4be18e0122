/*
 * Tests how report options are written to and read from the user defaults, how they are normalised
 * at launch, and what they yield: chapters, event types, period intervals and picker menus. For
 * each test the fixture points the standard defaults at a property list in a temporary directory
 * and resets them afterwards. A fixed clock of 15 March 2024, 10:00 Berlin time keeps the
 * date-derived defaults predictable. storeRaw seeds the record with a hand-built dictionary, so
 * malformed or foreign entries can be planted, and storedEntries decodes what normalizeStored left
 * behind. The free-standing tests build ReportSettings in memory and need no fixture.
 */
#include "report/Pickable.h"
#include "report/ReportSettings.h"

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/PersistentUserSettings.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace foundation;
using berlintime::berlin;
using Period = ReportSettings::PeriodType;

namespace {

class ReportSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own defaults file inside m_dir, so stored options never leak between
        // tests.
        UserDefaults::resetStandardForTesting(m_dir.filePath("tovquel.plist"));
    }
    // Resetting with no argument restores the standard defaults once the temporary directory's
    // file is no longer wanted.
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // Stores a dictionary as the record's binary property list.
    void storeRaw(const PlistDictionary& entries) const {
        // The encoder is bypassed: the dictionary is serialised as binary and stored as raw data
        // under the settings key. The encode result is dereferenced, so encoding must succeed.
        m_store.defaults().set(PlistValue(*PropertyListSerialization::encode(PlistValue(entries),
                                                                             PlistFormat::binary)),
                               ReportSettings::userDefaultsKey());
    }
    // Missing data fails the test through EXPECT_TRUE but still returns. A record that does not
    // decode, or whose root is not a dictionary, comes back as an empty dictionary.
    PlistDictionary storedEntries() const {
        const auto bytes = m_store.defaults().data(ReportSettings::userDefaultsKey());
        EXPECT_TRUE(bytes);
        const auto tree = PropertyListSerialization::decode(bytes.value_or(QByteArray()));
        return tree && tree->dictionary() ? *tree->dictionary() : PlistDictionary();
    }

    // The first-launch defaults below derive from this instant: month 3, year 2024, and a custom
    // interval from 2023-01-01 to 2026-01-01.
    ScopedEnvironment m_env{{.now = berlin(2024, 3, 15, 10)}};
    QTemporaryDir m_dir;
    SettingsStore m_store = SettingsStore::standard();
    // Collects log lines so the tests can check that unreadable values and errors are reported.
    LogCapture m_log;
};

// Only plannedOff is stored, so every other option is absent and each OrDefault accessor must
// supply its own default. Note that the reimbursement and last-modified options default to off
// while notes default to on.
TEST_F(ReportSettingsTest, AbsentOptionsReadAsTheirDefaults) {
    storeRaw({{"plannedOff", true}});
    const ReportSettings settings = loadUserSettings<ReportSettings>(m_store);
    EXPECT_EQ(settings.plannedOff, true);
    EXPECT_FALSE(settings.calendarOff);
    EXPECT_EQ(settings.periodTypeOrDefault(), Period::custom);
    EXPECT_EQ(settings.headerPortraitStyleOrDefault(), ReportSettings::PortraitStyle::photos);
    EXPECT_EQ(settings.calendarLayoutOrDefault(), StatusBasedLayout::actual);
    EXPECT_EQ(settings.statementLayoutOrDefault(), StatusBasedLayout::comparison);
    EXPECT_EQ(settings.expenseSummaryLayoutOrDefault(), StatusBasedLayout::actual);
    EXPECT_EQ(settings.timelineLayoutOrDefault(), TimelineChapterLayout::timeline);
    EXPECT_EQ(settings.calendarSplitTypesOrDefault(), std::vector{SplitType::child});
    EXPECT_EQ(settings.timelineDisagreementsFilterOrDefault(),
              ReportSettings::DisagreementsFilter::noFilter);
    EXPECT_TRUE(settings.expenseSummaryReimbursementsOffOrDefault());
    EXPECT_TRUE(settings.timelineLastModifiedDateOffOrDefault());
    EXPECT_FALSE(settings.timelineNotesOffOrDefault());
}

// Only the nine options set here are encoded, and absent optionals leave no entry. Enumerations
// are written as their codes, split types and event types as lower-case names. Decoding the tree
// gives back an equal value, although 34 coding keys exist.
TEST_F(ReportSettingsTest, EncodesPresentOptionsByNameAndCode) {
    ReportSettings settings;
    settings.periodType = Period::yearToDate;
    settings.headerPortraitStyle = ReportSettings::PortraitStyle::turnedOff;
    settings.calendarSplitTypes = {SplitType::caregiver, SplitType::month};
    settings.timelineLayout = TimelineChapterLayout::bestInterests;
    settings.deselectedBestInterestsTags = {BestInterestTag::childCondition};
    settings.deselectedCalendarEventTypes = {CustodyEventType::call};
    settings.customDateInterval = DateInterval(berlin(2024, 1, 1), berlin(2024, 2, 1));
    settings.customYearNumber = 2022;
    // A false value still counts as present and is encoded, which makes it the ninth entry.
    settings.plannedOff = false;

    const PlistValue tree = *settings.toPropertyList();
    const PlistDictionary& entries = *tree.dictionary();
    EXPECT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries.at("periodType").toText(), "YTD");
    EXPECT_EQ(entries.at("headerPortraitStyle").toText(), "OFF");
    EXPECT_EQ(entries.at("calendarSplitTypes").toStringList(), QStringList({"caregiver", "month"}));
    EXPECT_EQ(entries.at("timelineLayout").toText(), "BIT");
    EXPECT_EQ(entries.at("deselectedBestInterestsTags").toStringList(), QStringList{"BIT-CCH"});
    EXPECT_EQ(entries.at("deselectedCalendarEventTypes").toStringList(), QStringList{"call"});
    EXPECT_EQ(ReportSettings::fromPropertyList(tree), settings);
    EXPECT_EQ(ReportSettings::codingKeys().size(), 34);

    // Equality tells an absent option from a false one, so a round trip must keep the difference.
    ReportSettings absent = settings;
    absent.plannedOff.reset();
    EXPECT_NE(absent, settings);
}

// One unreadable option must not cost the user every other choice: it falls
// back to its default with a line, the rest is kept, and the launch keeps it.
TEST_F(ReportSettingsTest, AnUnreadableOptionKeepsTheOtherChoices) {
    // Three entries are unreadable: an unknown code, a string where a bool belongs, and an
    // interval with a negative duration. Two entries are valid, and one key is unknown to the
    // settings.
    storeRaw(
        {{"periodType", "XXX"},
         {"calendarOff", "yes"},
         {"customDateInterval", PlistDictionary{{"start", berlin(2024, 2, 1)}, {"duration", -5.0}}},
         {"statementOff", true},
         {"deselectedCaregivers", QStringList{"A"}},
         {"someOtherKey", 3}});
    // Each unreadable option loads as absent, so its default applies, and a log line names its
    // key. The valid options load as stored.
    const ReportSettings settings = loadUserSettings<ReportSettings>(m_store);
    EXPECT_FALSE(settings.periodType);
    EXPECT_FALSE(settings.calendarOff);
    EXPECT_FALSE(settings.customDateInterval);
    EXPECT_EQ(settings.statementOff, true);
    EXPECT_EQ(settings.deselectedCaregivers, QStringList{"A"});
    EXPECT_TRUE(m_log.contains("Unreadable stored value of \"periodType\", using its default"));
    EXPECT_TRUE(m_log.contains("Unreadable stored value of \"calendarOff\""));
    EXPECT_TRUE(m_log.contains("Unreadable stored value of \"customDateInterval\""));

    // Normalising writes the decoded settings back: the valid choices survive and the unknown key
    // is dropped from the record.
    ReportSettings::normalizeStored(m_store);
    const PlistDictionary entries = storedEntries();
    EXPECT_EQ(entries.at("statementOff").toBool(), true);
    EXPECT_EQ(entries.at("deselectedCaregivers").toStringList(), QStringList{"A"});
    EXPECT_FALSE(entries.contains("someOtherKey"));
}

// With nothing stored, normalizing writes exactly four options, derived from the clock, and posts
// no change notification.
TEST_F(ReportSettingsTest, FirstLaunchStoresOnlyTheNormalisedOptions) {
    bool posted = false;
    // The observer lives only around the normalizing call and is removed before the checks, so it
    // observes nothing else.
    auto token = NotificationCenter::defaultCenter().addObserver(
        ReportSettings::changeNotificationName(), [&](const Notification&) { posted = true; });
    ReportSettings::normalizeStored(m_store);
    NotificationCenter::defaultCenter().removeObserver(token);

    const PlistDictionary entries = storedEntries();
    QStringList keys;
    for (const auto& [key, value] : entries) {
        keys.append(key);
    }
    // The dictionary iterates its keys in this order, so the comparison also pins the order.
    EXPECT_EQ(keys, QStringList({"customDateInterval", "customMonthNumber", "customYearNumber",
                                 "userApproved"}));
    const ReportSettings settings = loadUserSettings<ReportSettings>(m_store);
    // On 15 March 2024 the default interval runs from the start of the previous year to the start
    // of the year after next.
    EXPECT_EQ(settings.customDateInterval, DateInterval(berlin(2023, 1, 1), berlin(2026, 1, 1)));
    EXPECT_EQ(settings.customMonthNumber, 3);
    EXPECT_EQ(settings.customYearNumber, 2024);
    EXPECT_EQ(settings.userApproved, true);
    EXPECT_FALSE(posted);

    // A second launch keeps the stored choices.
    ReportSettings changed = settings;
    changed.customMonthNumber = 7;
    m_store.setCodableValue(changed, ReportSettings::userDefaultsKey());
    ReportSettings::normalizeStored(m_store);
    EXPECT_EQ(loadUserSettings<ReportSettings>(m_store).customMonthNumber, 7);
}

// Each chapter is enabled unless its own off flag is set, and the expense summary is turned off
// through expenseSummaryByTitleOff. The order of the result stays fixed.
TEST(ReportSettingsReadings, EnabledChapters) {
    const std::vector<ChapterType> all = {ChapterType::calendar, ChapterType::statement,
                                          ChapterType::expenseSummary, ChapterType::timeline};
    ReportSettings settings;
    EXPECT_EQ(settings.enabledChapterTypes(), all);
    settings.expenseSummaryByTitleOff = true;
    EXPECT_EQ(settings.enabledChapterTypes(),
              std::vector({ChapterType::calendar, ChapterType::statement, ChapterType::timeline}));
    // The chained assignment sets all three flags at once, leaving every chapter off.
    settings.calendarOff = settings.statementOff = settings.timelineOff = true;
    EXPECT_TRUE(settings.enabledChapterTypes().empty());
    settings.calendarOff = false;
    EXPECT_EQ(settings.enabledChapterTypes(), std::vector{ChapterType::calendar});
}

// Selected types are all cases minus the deselected ones, in case order, however the deselected
// list is ordered. An absent list and an empty list both select all 27 tags.
TEST(ReportSettingsReadings, SelectedTypesAndTags) {
    using T = CustodyEventType;
    ReportSettings settings;
    settings.deselectedCalendarEventTypes = {T::expense};
    EXPECT_EQ(settings.selectedCalendarEventTypes(), std::vector({T::care, T::call, T::memo}));
    settings.deselectedCalendarEventTypes = {T::call};
    EXPECT_EQ(settings.selectedCalendarEventTypes(), std::vector({T::care, T::memo}));
    settings.deselectedStatementEventTypes = {T::memo, T::care};
    EXPECT_EQ(settings.selectedStatementEventTypes(), std::vector({T::call, T::expense}));
    EXPECT_EQ(settings.selectedTimelineEventTypes(), allCases<T>());

    EXPECT_EQ(settings.selectedBestInterestsTags().size(), 27u);
    settings.deselectedBestInterestsTags = std::vector<BestInterestTag>{};
    EXPECT_EQ(settings.selectedBestInterestsTags().size(), 27u);
    settings.deselectedBestInterestsTags = allCases<BestInterestTag>();
    EXPECT_TRUE(settings.selectedBestInterestsTags().empty());
}

// noFilter accepts every event, require accepts only events whose deviation reason is a
// disagreement, and exclude accepts only the rest. A default event counts as having no
// disagreement.
TEST(ReportSettingsReadings, DisagreementsFilter) {
    using F = ReportSettings::DisagreementsFilter;
    CustodyEvent none;
    CustodyEvent disagreement;
    disagreement.deviationReason = CustodyDeviationReason::disagreement;
    struct Case {
        F filter;
        bool acceptsNone;
        bool acceptsDisagreement;
    };
    for (const Case& c : {Case{F::noFilter, true, true}, Case{F::require, false, true},
                          Case{F::exclude, true, false}}) {
        // Labels any failure with the filter's case name.
        SCOPED_TRACE(caseNameOf(c.filter).toStdString());
        EXPECT_EQ(accepts(c.filter, none), c.acceptsNone);
        EXPECT_EQ(accepts(c.filter, disagreement), c.acceptsDisagreement);
    }
}

// The menu holds every period type in case order, custom first and yearToDate tenth.
// pickerMenuItem returns the index of a value, so customMonth sits at 4. Automatic enabling is
// off.
TEST(ReportSettingsReadings, PickerMenusListEveryCaseInOrder) {
    const MenuModel menu = pickerMenu<ReportSettings::PeriodType>();
    ASSERT_EQ(menu.count(), 10);
    EXPECT_FALSE(menu.autoenablesItems);
    EXPECT_EQ(menu.items.at(0).title, title(Period::custom));
    EXPECT_EQ(pickedValue<Period>(menu.items.at(9)), Period::yearToDate);
    EXPECT_EQ(pickerMenuItem(Period::customMonth, menu), 4);
    EXPECT_EQ(pickerMenu<StatusBasedLayout>().count(), 3);
}

// --- Period

struct PeriodCase {
    const char* name;
    Period type;
    Date reference;
    Date start;
    Date end;
    // Left absent, these leave customYearNumber and customMonthNumber unset, so the reference date
    // supplies the year or month.
    std::optional<std::int64_t> year = std::nullopt;
    std::optional<std::int64_t> month = std::nullopt;
};

// Intervals are half-open, so the end is the start of the following period. yearToDate ends at the
// start of the day after the reference: on 15 March it ends at 16 March, on 31 December at 1
// January. A missing custom year or month comes from the reference. Month 13 is out of range and
// falls back to the reference month.
TEST(ReportSettingsPeriod, IntervalsByPeriodType) {
    ScopedEnvironment env({.now = berlin(2024, 3, 15, 10)});
    const Date march15 = berlin(2024, 3, 15, 10);
    const Date dec31 = berlin(2024, 12, 31, 18);
    const Date july = berlin(2024, 7, 10, 12);
    const PeriodCase cases[] = {
        {"currentMonth", Period::currentMonth, march15, berlin(2024, 3, 1), berlin(2024, 4, 1)},
        {"previousMonth", Period::previousMonth, march15, berlin(2024, 2, 1), berlin(2024, 3, 1)},
        {"nextMonth", Period::nextMonth, march15, berlin(2024, 4, 1), berlin(2024, 5, 1)},
        {"currentYear", Period::currentYear, march15, berlin(2024, 1, 1), berlin(2025, 1, 1)},
        {"previousYear", Period::previousYear, march15, berlin(2023, 1, 1), berlin(2024, 1, 1)},
        {"nextYear", Period::nextYear, march15, berlin(2025, 1, 1), berlin(2026, 1, 1)},
        {"yearToDate", Period::yearToDate, march15, berlin(2024, 1, 1), berlin(2024, 3, 16)},
        {"custom", Period::custom, march15, berlin(2023, 1, 1), berlin(2026, 1, 1)},
        {"nextMonth at year end", Period::nextMonth, dec31, berlin(2025, 1, 1), berlin(2025, 2, 1)},
        {"yearToDate at year end", Period::yearToDate, dec31, berlin(2024, 1, 1),
         berlin(2025, 1, 1)},
        {"customMonth of 2022", Period::customMonth, july, berlin(2022, 7, 1), berlin(2022, 8, 1),
         2022},
        {"customMonth of May", Period::customMonth, july, berlin(2024, 5, 1), berlin(2024, 6, 1),
         std::nullopt, 5},
        {"customYear absent", Period::customYear, march15, berlin(2024, 1, 1), berlin(2025, 1, 1)},
        {"customYear 2021", Period::customYear, march15, berlin(2021, 1, 1), berlin(2022, 1, 1),
         2021},
        {"customMonth out of range", Period::customMonth, march15, berlin(2024, 3, 1),
         berlin(2024, 4, 1), 2024, 13},
    };
    // Each case starts from fresh settings, so options set by one case cannot carry into the next.
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSettings settings;
        settings.periodType = c.type;
        settings.customYearNumber = c.year;
        settings.customMonthNumber = c.month;
        EXPECT_EQ(settings.periodDateInterval(c.reference, Calendar::current()),
                  DateInterval(c.start, c.end));
    }
}

// A stored custom interval is returned as it is, hours included, and is not widened to whole days
// or tied to the reference.
TEST(ReportSettingsPeriod, StoredCustomIntervalIsUsedWhole) {
    ScopedEnvironment env;
    ReportSettings settings;
    settings.customDateInterval = DateInterval(berlin(2020, 2, 3, 4), berlin(2020, 5, 6, 7));
    EXPECT_EQ(settings.periodDateInterval(berlin(2024, 3, 15), Calendar::current()),
              *settings.customDateInterval);
}

// The year menu spans 2000 to 2040, so an item's index is the year minus 2000: 2024 is at 24.
// Month items carry their one-based number, so December is at 11.
TEST(ReportSettingsPeriod, YearAndMonthMenus) {
    ScopedEnvironment env;
    const MenuModel years = ReportSettings::customYearMenu();
    ASSERT_EQ(years.count(), 41);
    EXPECT_FALSE(years.autoenablesItems);
    EXPECT_EQ(years.items.front().title, "2000");
    EXPECT_EQ(years.items.back().title, "2040");
    const MenuModel months = ReportSettings::customMonthMenu();
    ASSERT_EQ(months.count(), 12);
    EXPECT_EQ(months.items.at(2).title, "March");
    EXPECT_EQ(months.items.at(2).representedInteger(), 3);

    ReportSettings settings;
    settings.customYearNumber = 2024;
    settings.customMonthNumber = 12;
    EXPECT_EQ(settings.customYearMenuItem(years), 24);
    EXPECT_EQ(settings.customMonthMenuItem(months), 11);
    // A year outside the menu has no item.
    settings.customYearNumber = 1999;
    EXPECT_EQ(settings.customYearMenuItem(years), std::nullopt);
    settings.customYearNumber.reset();
    EXPECT_EQ(settings.customYearMenuItem(years), std::nullopt);
    // With the placeholder appended, an absent year selects that last item (index 41) instead of
    // nothing.
    MenuModel withPlaceholder = years;
    withPlaceholder.addItem(QStringLiteral("-"));
    EXPECT_EQ(settings.customYearMenuItem(withPlaceholder), 41);
}

// Codes are case-sensitive. The order of SplitType places none before child before month, whatever
// order the list starts in.
TEST(ReportEnumerations, SplitTypeCodesAndOrder) {
    EXPECT_EQ(fromCode<SplitType>(u"Month"), std::nullopt);
    EXPECT_EQ(fromCode<SplitType>(u"month"), SplitType::month);
    std::vector<SplitType> types = {SplitType::month, SplitType::none, SplitType::child};
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, std::vector({SplitType::none, SplitType::child, SplitType::month}));
    EXPECT_EQ(fromCode<StatusBasedLayout>(u"schedule"), StatusBasedLayout::schedule);
    EXPECT_EQ(fromCode<StatusBasedLayout>(u"Schedule"), std::nullopt);
}

}  // namespace
