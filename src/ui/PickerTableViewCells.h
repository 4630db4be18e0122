#pragma once

// Two rows that set a value with pickers rather than typed text: a date
// picker committed when it gives up the focus, and a duration set with one
// pop-up for whole hours (0 to 8) and one for minutes (0 to 59). Both hand
// the new value to their controller and show the controller's answer.

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "ui/GenericTableViewCell.h"
#include "ui/KeyViewLoopControls.h"
#include "ui/WeakInterface.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaType>

#include <optional>

Q_DECLARE_METATYPE(foundation::DateComponents)

// --- date picker ---------------------------------------------------------

class DatePickerTableViewCell;

class DatePickerTableViewCellDelegate {
public:
    virtual ~DatePickerTableViewCellDelegate() = default;
    // The date to show after the user picked `date`.
    virtual foundation::Date datePickerTableViewCell(DatePickerTableViewCell* cell,
                                                     foundation::Date date) = 0;
};

class DatePickerTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit DatePickerTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    QWidget* dynamicKeyView(QWidget* focused) override;

    // The picker's end-of-editing action.
    Q_INVOKABLE void handleDateChange(GenericDatePicker* sender);
    void handleDateChange(QObject* sender);

    // The picker's value as a date, and back.
    foundation::Date dateValue() const;
    void setDateValue(foundation::Date date);

    QLabel* labelTextField;
    GenericDatePicker* valueDatePicker;
    DatePickerTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<DatePickerTableViewCellDelegate> m_delegate;
};

// The picker shows and reads four-digit years: a two-digit year field would
// read "25" as 1925, so a date typed into it would silently move a century.
void useFourDigitYears(QDateTimeEdit* picker);

// --- duration picker -----------------------------------------------------

class DurationPickerTableViewCell;

class DurationPickerTableViewCellDelegate {
public:
    virtual ~DurationPickerTableViewCellDelegate() = default;
    // The duration (seconds) to show after the user chose `duration`.
    virtual double durationPickerTableViewCell(DurationPickerTableViewCell* cell,
                                               double duration) = 0;
};

class DurationPickerTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit DurationPickerTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;

    // Fills a pop-up with the unit texts of 0 to 8 hours or 0 to 59 minutes
    // ("1 hr", "30 min"); each entry's data holds only its hour or minute.
    static void makeDurationMenu(QComboBox* popUp, bool forMinutes);

    // Selects the entries of `duration` and enables the pop-ups as the cell is.
    void updateContent();
    // The user chose the entry at the index of the pop-up.
    void handleDurationChange(QComboBox* popUp, int index);

    QLabel* labelTextField;
    QComboBox* hoursPopUpButton;
    QComboBox* minutesPopUpButton;
    std::optional<double> duration;
    bool isEnabled = false;
    DurationPickerTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<DurationPickerTableViewCellDelegate> m_delegate;
};
