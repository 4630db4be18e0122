#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"
#include "ui/PickerTableViewCells.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLineEdit>
#include <QTimeZone>

namespace {

using namespace Qt::Literals::StringLiterals;

GenericTableItemPtr row(CellViewIdentifier kind) {
    return makeTableItem(kind, std::nullopt, u"row"_s);
}

class Editor : public QObject,
               public TableViewCellDynamicConfigurator,
               public DurationPickerTableViewCellDelegate,
               public DatePickerTableViewCellDelegate {
public:
    std::optional<double> duration;
    bool enabled = true;
    std::optional<double> answer;
    std::vector<double> proposed;
    std::optional<foundation::Date> dateAnswer;
    int datesAsked = 0;

    void configureCell(GenericTableViewCell* cell, const GenericTableItem&) override {
        if (auto* durations = qobject_cast<DurationPickerTableViewCell*>(cell)) {
            durations->duration = duration;
            durations->isEnabled = enabled;
        }
    }
    double durationPickerTableViewCell(DurationPickerTableViewCell*, double value) override {
        proposed.push_back(value);
        return answer.value_or(value);
    }
    foundation::Date datePickerTableViewCell(DatePickerTableViewCell*,
                                             foundation::Date date) override {
        ++datesAsked;
        return dateAnswer.value_or(date);
    }
};

class DurationCell : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;  // en_US
    Editor editor;
    DurationPickerTableViewCell cell;

    void show(std::optional<double> duration) {
        editor.duration = duration;
        cell.configure(&editor, *row(CellViewIdentifier::durationPicker));
    }
    void choose(bool hours, int value) {
        cell.handleDurationChange(hours ? cell.hoursPopUpButton : cell.minutesPopUpButton, value);
    }
};

TEST_F(DurationCell, MenusHoldEightHoursAndSixtyMinutesWithUnitTitles) {
    show(5400);
    EXPECT_EQ(cell.labelTextField->text(), u"Duration"_s);
    ASSERT_EQ(cell.hoursPopUpButton->count(), 9);
    ASSERT_EQ(cell.minutesPopUpButton->count(), 60);
    EXPECT_EQ(cell.hoursPopUpButton->currentText(), u"1 hr"_s);
    EXPECT_EQ(cell.minutesPopUpButton->currentText(), u"30 min"_s);
    EXPECT_EQ(cell.hoursPopUpButton->itemText(0), u"0 hr"_s);
    EXPECT_TRUE(cell.hoursPopUpButton->isEnabled());
}

TEST_F(DurationCell, ChoicesKeepTheOtherPartAndCapHoursAtEight) {
    const struct {
        double duration;
        int shownHours;
        int shownMinutes;
        bool choosesHours;
        int choice;
        std::optional<double> proposed;  // none: the delegate is not asked
    } cases[] = {
        {30000, 8, 20, false, 10, 29400},  // 8 h 20 min
        {36000, 8, 0, false, 15, 29700},   // 10 h shows as 8 h
        {36000, 8, 0, true, 2, 7200},
        {36000, 8, 0, true, 8, 28800},           // re-choosing the shown 8 h
        {89.9, 0, 1, false, 1, 60},              // odd seconds dropped
        {5400, 1, 30, false, 30, std::nullopt},  // the shown choice again
    };
    for (const auto& entry : cases) {
        editor.proposed.clear();
        show(entry.duration);
        EXPECT_EQ(cell.hoursPopUpButton->currentIndex(), entry.shownHours) << entry.duration;
        EXPECT_EQ(cell.minutesPopUpButton->currentIndex(), entry.shownMinutes) << entry.duration;
        choose(entry.choosesHours, entry.choice);
        if (entry.proposed) {
            EXPECT_EQ(editor.proposed, std::vector<double>{*entry.proposed}) << entry.duration;
            EXPECT_EQ(cell.duration, *entry.proposed);
        } else {
            EXPECT_TRUE(editor.proposed.empty()) << entry.duration;
        }
    }
}

TEST_F(DurationCell, RefusedOrDisabledChoicesChangeNothing) {
    editor.answer = 5400;
    show(5400);
    choose(true, 3);
    EXPECT_EQ(editor.proposed, std::vector<double>{3 * 3600 + 30 * 60});
    EXPECT_EQ(cell.duration, 5400);

    editor.proposed.clear();
    editor.enabled = false;
    show(5400);
    EXPECT_FALSE(cell.minutesPopUpButton->isEnabled());
    choose(true, 3);
    EXPECT_TRUE(editor.proposed.empty());

    LogCapture log;
    editor.enabled = true;
    show(std::nullopt);
    choose(false, 5);
    EXPECT_TRUE(editor.proposed.empty());
    EXPECT_EQ(cell.hoursPopUpButton->currentIndex(), 0);
    const std::string entries = log.entries();
    EXPECT_NE(entries.find("updateContent() [#] No duration"), std::string::npos);
    EXPECT_NE(entries.find("handleDurationChange(_:) [#] No duration"), std::string::npos);
}

TEST(DatePickerCell, ShowsFourDigitYearsAndCommitsOnlyWhenEnabledWithDelegate) {
    foundation::ScopedEnvironment environment;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DatePickerTableViewCell cell;
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(cell.valueDatePicker->displayFormat().contains(u"yyyy"_s));

    // A typed year stays the year the user wrote.
    cell.valueDatePicker->setDisplayFormat(u"M/d/yy"_s);
    useFourDigitYears(cell.valueDatePicker);
    cell.valueDatePicker->setDateTime(QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    EXPECT_EQ(cell.valueDatePicker->text(), u"1/2/2025"_s);

    Editor editor;
    cell.configure(&editor, *row(CellViewIdentifier::datePicker));
    editor.dateAnswer = cell.dateValue() + 3600;
    cell.handleDateChange(cell.valueDatePicker);
    EXPECT_EQ(editor.datesAsked, 1);
    EXPECT_EQ(cell.dateValue(), *editor.dateAnswer);

    cell.valueDatePicker->setEnabled(false);
    cell.handleDateChange(cell.valueDatePicker);
    EXPECT_EQ(editor.datesAsked, 1);

    LogCapture log;
    QObject stranger;
    cell.handleDateChange(&stranger);
    EXPECT_TRUE(log.contains("handleDateChange(_:) [#"));
    EXPECT_TRUE(log.contains("Unsupported sender class"));
}

}  // namespace
