// The report settings pane without widgets: its rows, what each row shows,
// and every edit with its undo step, stored value and notification.

#include "app/reportworkspace/ReportSettingsEditor.h"
#include "app/reportworkspace/ReportWorkspaceFixture.h"

#include "support/LogCapture.h"

#include "core/Localization.h"

#include <gtest/gtest.h>

namespace {

using namespace reportworkspacetest;
using Kind = ReportSettingsRefresh::Kind;

class ReportSettingsEditorTest : public ::testing::Test {
protected:
    Workspace workspace;
    QUndoStack undo;
    std::vector<ReportSettingsRefresh> refreshes;
    int reloads = 0;
    bool resetting = false;
    std::unique_ptr<ReportSettingsEditor> editor;

    void load(const ReportSettings& stored = customIntervalOnly()) {
        workspace.storeSettings(stored);
        editor = std::make_unique<ReportSettingsEditor>(workspace.sources());
        editor->setUndoStack(&undo);
        editor->refresh = [this](const ReportSettingsRefresh& refresh) {
            refreshes.push_back(refresh);
        };
        editor->isResettingContent = [this] { return resetting; };
        QObject::connect(editor.get(), &ReportSettingsEditor::contentNeedsReload,
                         [this] { ++reloads; });
        editor->load();
    }

    std::vector<GenericTableItemPtr> rows() const { return editor->newTableItems(); }

    // The first row of the identifier (and context, when given).
    GenericTableItemPtr rowOf(const QString& identifier, const QVariant& context = {}) const {
        for (const GenericTableItemPtr& item : rows()) {
            if (item->itemIdentifier == identifier &&
                (!context.isValid() || item->context == context)) {
                return item;
            }
        }
        return nullptr;
    }
    ReportSettingsRowState state(const QString& identifier, const QVariant& context = {}) const {
        const GenericTableItemPtr item = rowOf(identifier, context);
        EXPECT_TRUE(item) << identifier.toStdString();
        return item ? editor->rowState(*item) : ReportSettingsRowState{};
    }
    QString selectedTitle(const QString& identifier) const {
        const ReportSettingsRowState shown = state(identifier);
        if (!shown.menu || !shown.selectedIndex) {
            return {};
        }
        return shown.menu->items.at(*shown.selectedIndex).title;
    }
    // Ticks or unticks the row's box as a click would report it.
    Qt::CheckState click(const QString& identifier, const QVariant& context, Qt::CheckState state) {
        const std::vector<GenericTableItemPtr> content = rows();
        for (int index = 0; index < static_cast<int>(content.size()); ++index) {
            const GenericTableItem& item = *content[static_cast<size_t>(index)];
            if (item.itemIdentifier == identifier &&
                (!context.isValid() || item.context == context)) {
                return editor->commitCheckbox(identifier, content, index, state);
            }
        }
        ADD_FAILURE() << "no row " << identifier.toStdString();
        return Qt::PartiallyChecked;
    }
    void choose(const QString& identifier, const QString& title) {
        const ReportSettingsRowState shown = state(identifier);
        ASSERT_TRUE(shown.menu);
        const auto index =
            shown.menu->indexOf([&title](const MenuItem& item) { return item.title == title; });
        ASSERT_TRUE(index) << title.toStdString();
        ASSERT_TRUE(shown.menu->trigger(*index));
    }
    QStringList identifiersOfRows() const {
        QStringList identifiers;
        for (const GenericTableItemPtr& item : rows()) {
            identifiers << item->itemIdentifier.value_or(QString());
        }
        return identifiers;
    }
};

TEST_F(ReportSettingsEditorTest, ARecordWithOnlyTheCustomIntervalShowsTheDefaults) {
    workspace.calendars = {calendar("local/a", "Family"), calendar("local/b", "Work")};
    load();
    const QVariant care = QVariant::fromValue(CustodyEventType::care);
    const QVariant expense = QVariant::fromValue(CustodyEventType::expense);
    struct Case {
        const char* identifier;
        QVariant context;
        bool on;
        bool enabled;
    };
    const Case cases[] = {
        {"plannedOff", {}, true, true},
        {"calendarSeparator", {}, true, true},
        {"statementSeparator", {}, true, true},
        {"expenseSummarySeparator", {}, true, true},
        {"timelineSeparator", {}, true, true},
        {"calendarEventType", care, true, true},
        {"calendarEventType", QVariant::fromValue(CustodyEventType::memo), true, true},
        {"calendarHolidaysOff", {}, true, true},
        {"calendarSplitType", QVariant::fromValue(SplitType::child), true, true},
        {"calendarSplitType", QVariant::fromValue(SplitType::caregiver), false, true},
        {"statementEventType", expense, true, true},
        {"statementNotesOff", {}, true, true},
        {"expenseSummaryReimbursementsOff", {}, false, true},
        {"timelineEventType", expense, true, true},
        {"timelineLocationsOff", {}, true, true},
        {"timelinePhotosOff", {}, true, true},
        {"timelineLastModifiedDate", {}, false, true},
    };
    for (const Case& row : cases) {
        const ReportSettingsRowState shown =
            state(QString::fromLatin1(row.identifier), row.context);
        EXPECT_TRUE(shown.configured) << row.identifier;
        EXPECT_EQ(shown.on, row.on) << row.identifier;
        EXPECT_EQ(shown.enabled, row.enabled) << row.identifier;
    }
    EXPECT_EQ(state("plannedOff").title, localized("PLANNED"));
    EXPECT_EQ(selectedTitle("headerPortraitStyle"), localized("PHOTOS"));
    EXPECT_EQ(selectedTitle("calendarLayout"), localized("ACTUAL"));
    EXPECT_EQ(selectedTitle("statementLayout"), localized("ACTUAL VS. SCHEDULE"));
    EXPECT_EQ(selectedTitle("expenseSummaryLayout"), localized("ACTUAL"));
    EXPECT_EQ(selectedTitle("timelineLayout"), localized("CUSTODY JOURNAL"));
    EXPECT_EQ(selectedTitle("timelineDisagreementsFilter"),
              localized("NO FILTER / DISAGREEMENTS FILTER"));
    const ReportSettingsRowState tags = state("bestInterestTags");
    EXPECT_FALSE(tags.enabled);
    EXPECT_EQ(tags.segmentLabel, localized("ALL FACTORS / BEST INTERESTS FACTORS"));
    EXPECT_EQ(state("otherEventsCalendars").segmentLabel,
              localized("%d SYSTEM CALENDAR(S)").replace("%d", "0"));
}

TEST_F(ReportSettingsEditorTest, ThePeriodTypeDecidesThePeriodRows) {
    using P = ReportSettings::PeriodType;
    const std::pair<P, QStringList> cases[] = {
        {P::currentMonth, {}},
        {P::custom, {"dateFrom", "dateTo"}},
        {P::customMonth, {"yearNumber", "monthNumber"}},
        {P::customYear, {"yearNumber"}},
    };
    for (const auto& [type, expected] : cases) {
        ReportSettings settings = customIntervalOnly();
        settings.periodType = type;
        settings.customYearNumber = 2026;
        settings.customMonthNumber = 3;
        load(settings);
        const QStringList identifiers = identifiersOfRows();
        const qsizetype period = identifiers.indexOf("periodType");
        ASSERT_GE(period, 0);
        EXPECT_EQ(identifiers.mid(period + 1, expected.size() + 1),
                  expected + QStringList{"separator"})
            << codeOf(type).toStdString();
    }
}

TEST_F(ReportSettingsEditorTest, PersonsMakeTheirSectionsAndNoPersonsNone) {
    load();
    EXPECT_FALSE(rowOf("caregiver"));
    EXPECT_FALSE(rowOf("beneficiary"));
    const ReportSettingsRowState autofill = state("autofillCaregiver");
    ASSERT_TRUE(autofill.menu);
    ASSERT_EQ(autofill.menu->count(), 1);
    EXPECT_EQ(autofill.menu->items.at(0).title, localized("NONE"));

    workspace.persons = {person("A", "Anna", CustodyPersonType::caregiver),
                         person("B", "Ben", CustodyPersonType::caregiver),
                         person("M", "Mia", CustodyPersonType::child)};
    load();
    const QStringList identifiers = identifiersOfRows();
    EXPECT_EQ(identifiers.mid(0, 7),
              (QStringList{"separator", "caregiver", "caregiver", "separator", "beneficiary",
                           "beneficiary", "beneficiary"}));
    EXPECT_EQ(state("beneficiary", QVariant::fromValue(workspace.persons[2])).title, "Mia");
}

TEST_F(ReportSettingsEditorTest, AYearLongIntervalShowsItsFirstAndLastDay) {
    load();
    EXPECT_EQ(state("dateFrom").date, berlin(2026, 1, 1));
    EXPECT_EQ(state("dateTo").date, berlin(2026, 12, 31));
    EXPECT_EQ(editor->dateFormatter.string(*state("dateTo").date), "Dec 31, 2026");
}

TEST_F(ReportSettingsEditorTest, AHolidayCalendarIsNeitherOfferedNorCounted) {
    workspace.calendars = {calendar("local/a", "Family"), calendar("local/h", "Holidays"),
                           calendar("local/w", "Work")};
    ReportSettings settings = customIntervalOnly();
    settings.otherEventsCalendarIdentifiers = QStringList{"local/a", "local/h", "gone"};
    load(settings);
    EXPECT_EQ(state("otherEventsCalendars").segmentLabel,
              localized("%d SYSTEM CALENDAR(S)").replace("%d", "2"));
    workspace.holidays = {"local/h"};
    editor->handleDeviceEventStoreDidChange();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(editor->calendarsForOtherEvents().size(), 2u);
    EXPECT_EQ(state("otherEventsCalendars").segmentLabel,
              localized("%d SYSTEM CALENDAR(S)").replace("%d", "1"));
}

TEST_F(ReportSettingsEditorTest, BadStoredValuesFallBack) {
    // A year outside the menu's range: the pop-up is left as it is.
    ReportSettings settings = customIntervalOnly();
    settings.periodType = ReportSettings::PeriodType::customYear;
    settings.customYearNumber = 1999;
    load(settings);
    LogCapture log;
    const ReportSettingsRowState year = state("yearNumber");
    EXPECT_FALSE(year.configured);
    EXPECT_TRUE(log.contains("No menuItem"));

    // Bytes that do not decode give the record with every option absent.
    workspace.defaults.set(foundation::PlistValue(QByteArray("not a property list")),
                           ReportSettings::userDefaultsKey());
    ReportSettingsEditor fresh(workspace.sources());
    fresh.load();
    EXPECT_EQ(fresh.reportSettings, ReportSettings());
    log.clear();
    const std::vector<GenericTableItemPtr> freshRows = fresh.newTableItems();
    for (const GenericTableItemPtr& item : freshRows) {
        if (item->itemIdentifier == "dateFrom") {
            EXPECT_FALSE(fresh.rowState(*item).configured);
        }
    }
    EXPECT_TRUE(log.contains("No customDateInterval"));
}

// --- edits --------------------------------------------------------------------

TEST_F(ReportSettingsEditorTest, TheLastBreakdownStaysChecked) {
    load();
    const QVariant child = QVariant::fromValue(SplitType::child);
    const QVariant caregiver = QVariant::fromValue(SplitType::caregiver);
    EXPECT_EQ(click("calendarSplitType", child, Qt::Unchecked), Qt::Checked);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(workspace.settingsNotifications, 0);
    EXPECT_FALSE(workspace.storedSettings().calendarSplitTypes);

    EXPECT_EQ(click("calendarSplitType", caregiver, Qt::Checked), Qt::Checked);
    EXPECT_EQ(workspace.storedSettings().calendarSplitTypes,
              (std::vector<SplitType>{SplitType::child, SplitType::caregiver}));
    EXPECT_EQ(undo.undoText(), localized("CHANGE CALENDAR CHAPTER"));
}

TEST_F(ReportSettingsEditorTest, DatesKeepTheIntervalWhole) {
    ReportSettings settings = customIntervalOnly();
    settings.customDateInterval = foundation::DateInterval(berlin(2026, 3, 1), berlin(2026, 4, 1));
    struct Case {
        const char* row;
        foundation::Date committed;
        foundation::DateInterval expected;
    };
    const Case cases[] = {
        // TO before FROM: exactly that one day.
        {"dateTo", berlin(2026, 2, 10, 15),
         foundation::DateInterval(berlin(2026, 2, 10), berlin(2026, 2, 11))},
        // FROM at or after the end: the end moves to the next day.
        {"dateFrom", berlin(2026, 4, 1, 9),
         foundation::DateInterval(berlin(2026, 4, 1), berlin(2026, 4, 2))},
        {"dateFrom", berlin(2026, 5, 20),
         foundation::DateInterval(berlin(2026, 5, 20), berlin(2026, 5, 21))},
        {"dateTo", berlin(2026, 3, 15),
         foundation::DateInterval(berlin(2026, 3, 1), berlin(2026, 3, 16))},
    };
    for (const Case& row : cases) {
        load(settings);
        refreshes.clear();
        EXPECT_EQ(editor->commitDate(QString::fromLatin1(row.row), row.committed), row.committed);
        EXPECT_EQ(workspace.storedSettings().customDateInterval, row.expected) << row.row;
        ASSERT_EQ(refreshes.size(), 1u);
        EXPECT_EQ(refreshes[0].kind, Kind::allButFirstResponder);
        undo.clear();
    }
    // The date shown already: nothing to undo, nothing posted.
    load(settings);
    const int posted = workspace.settingsNotifications;
    editor->commitDate(QStringLiteral("dateTo"), berlin(2026, 3, 31, 18));
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(workspace.settingsNotifications, posted);
}

TEST_F(ReportSettingsEditorTest, ChoosingTheSelectedItemAgainIsOneMoreStep) {
    load();
    choose("headerPortraitStyle", localized("PHOTOS"));
    choose("headerPortraitStyle", localized("PHOTOS"));
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(workspace.settingsNotifications, 2);
    EXPECT_EQ(workspace.storedSettings().headerPortraitStyle,
              ReportSettings::PortraitStyle::photos);
    EXPECT_EQ(undo.undoText(), localized("CHANGE PORTRAITS STYLE"));
}

TEST_F(ReportSettingsEditorTest, UndoOfAChapterSwitchRestoresAndReloads) {
    load();
    EXPECT_EQ(editor->commitSwitch(QStringLiteral("calendarSeparator"), Qt::Unchecked),
              Qt::Unchecked);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0],
              (ReportSettingsRefresh{Kind::allButListed, {QStringLiteral("calendarSeparator")}}));
    EXPECT_EQ(workspace.storedSettings().calendarOff, true);
    EXPECT_FALSE(state("calendarLayout").enabled);
    EXPECT_TRUE(state("calendarSeparator").enabled);
    // The state the chapter has already changes nothing.
    EXPECT_EQ(editor->commitSwitch(QStringLiteral("calendarSeparator"), Qt::Unchecked),
              Qt::Unchecked);
    EXPECT_EQ(undo.count(), 1);

    undo.undo();
    EXPECT_FALSE(workspace.storedSettings().calendarOff);
    EXPECT_EQ(refreshes.back().kind, Kind::fullReload);
    EXPECT_EQ(undo.redoText(), localized("CHANGE CALENDAR CHAPTER"));
    undo.redo();
    EXPECT_EQ(workspace.storedSettings().calendarOff, true);
    EXPECT_EQ(refreshes.back().kind, Kind::fullReload);
    EXPECT_EQ(undo.undoText(), localized("CHANGE CALENDAR CHAPTER"));
    EXPECT_EQ(workspace.settingsNotifications, 3);
}

TEST_F(ReportSettingsEditorTest, PersonClicksFollowCounterpartsAndRefreshEveryPersonRow) {
    // Anna's own record and the shared copy of it are two rows.
    const CustodyPerson anna = person("a", "Anna", CustodyPersonType::child, {"a", "b"});
    const CustodyPerson annaShared = person("b", "Anna", CustodyPersonType::child, {"a", "b"});
    workspace.persons = {anna, annaShared};
    ReportSettings settings = customIntervalOnly();
    settings.deselectedBeneficiaries = QStringList{"a", "x", "b"};
    load(settings);
    EXPECT_FALSE(state("beneficiary", QVariant::fromValue(anna)).on);

    EXPECT_EQ(click("beneficiary", QVariant::fromValue(annaShared), Qt::Checked), Qt::Checked);
    EXPECT_EQ(workspace.storedSettings().deselectedBeneficiaries, QStringList{"x"});
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], (ReportSettingsRefresh{Kind::listed, {QStringLiteral("beneficiary")}}));
    EXPECT_TRUE(state("beneficiary", QVariant::fromValue(anna)).on);
    EXPECT_EQ(undo.undoText(), localized("CHANGE BENEFICIARIES"));

    // Unticking appends the clicked record's own identifier.
    click("beneficiary", QVariant::fromValue(anna), Qt::Unchecked);
    EXPECT_EQ(workspace.storedSettings().deselectedBeneficiaries, (QStringList{"x", "a"}));
    EXPECT_FALSE(state("beneficiary", QVariant::fromValue(annaShared)).on);
}

TEST_F(ReportSettingsEditorTest, CommitsDuringAReloadOrAnUndoChangeNothing) {
    load();
    resetting = true;
    EXPECT_EQ(click("plannedOff", {}, Qt::Unchecked), Qt::Unchecked);
    EXPECT_EQ(editor->commitDate(QStringLiteral("dateFrom"), berlin(2026, 6, 1)),
              berlin(2026, 6, 1));
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(workspace.storedSettings(), customIntervalOnly());

    resetting = false;
    click("plannedOff", {}, Qt::Unchecked);
    ASSERT_EQ(workspace.storedSettings().plannedOff, true);
    // The reload of the undo reports the box's state back: ignored.
    editor->refresh = [this](const ReportSettingsRefresh&) {
        EXPECT_TRUE(editor->isUndoingOrRedoing());
        click("plannedOff", {}, Qt::Unchecked);
    };
    undo.undo();
    EXPECT_FALSE(workspace.storedSettings().plannedOff);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(ReportSettingsEditorTest, MenusChooseTheirValues) {
    const CustodyPerson anna = person("A", "Anna", CustodyPersonType::caregiver, {"A", "A2"});
    workspace.persons = {anna, person("M", "Mia", CustodyPersonType::child)};
    ReportSettings settings = customIntervalOnly();
    settings.autofillCaregiver = QStringLiteral("A2");
    load(settings);
    EXPECT_EQ(selectedTitle("autofillCaregiver"), "Anna");
    choose("autofillCaregiver", localized("NONE"));
    EXPECT_FALSE(workspace.storedSettings().autofillCaregiver);
    choose("autofillCaregiver", "Anna");
    EXPECT_EQ(workspace.storedSettings().autofillCaregiver, "A");

    choose("periodType", localized("CUSTOM MONTH"));
    EXPECT_EQ(refreshes.back().kind, Kind::fullReload);
    EXPECT_EQ(workspace.storedSettings().customDateInterval,
              customIntervalOnly().customDateInterval);
    EXPECT_TRUE(rowOf("monthNumber"));
    choose("periodType", localized("CUSTOM PERIOD"));
    EXPECT_EQ(state("dateFrom").date, berlin(2026, 1, 1));

    choose("timelineLayout", localized("BEST INTERESTS OF THE CHILD"));
    EXPECT_EQ(refreshes.back(),
              (ReportSettingsRefresh{Kind::allButListed, {QStringLiteral("timelineLayout")}}));
    EXPECT_TRUE(state("bestInterestTags").enabled);

    QStringList relabelled;
    editor->relabelSegment = [&relabelled](const QString& identifier, const QString& label) {
        relabelled << identifier + "=" + label;
    };
    editor->bestInterestTagPickerDidChange({BestInterestTag::relationship}, "26 factors");
    EXPECT_EQ(workspace.storedSettings().deselectedBestInterestsTags,
              std::vector<BestInterestTag>{BestInterestTag::relationship});
    const auto pickerCalendars = std::vector{calendar("local/a", "Family")};
    editor->calendarPickerDidToggle("local/a", pickerCalendars);
    EXPECT_EQ(workspace.storedSettings().otherEventsCalendarIdentifiers, QStringList{"local/a"});
    EXPECT_EQ(relabelled, (QStringList{"bestInterestTags=26 factors",
                                       "otherEventsCalendars=" +
                                           localized("%d SYSTEM CALENDAR(S)").replace("%d", "1")}));
}

TEST_F(ReportSettingsEditorTest, TheSameStoreTokenKeepsAnOpenMenuOpen) {
    load();
    int closed = 0;
    editor->cancelOpenMenuTracking = [&closed] { ++closed; };
    EXPECT_FALSE(editor->handleCloudKitStoreDidChange());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(reloads, 0);
    workspace.token = QStringLiteral("token-2");
    workspace.persons = {person("A", "Anna", CustodyPersonType::caregiver)};
    EXPECT_TRUE(editor->handleCloudKitStoreDidChange());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(rowOf("caregiver"));
}

}  // namespace
