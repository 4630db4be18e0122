#pragma once

// A small popup that edits one date with a date-time edit, within optional
// bounds, and reports every new date to its delegate. Nothing in the
// application opens it; the date rows edit dates in their own fields.

#include "platform/foundation/Date.h"

#include <QDateTimeEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class DateEntryViewController;

class DateEntryViewControllerDelegate {
public:
    virtual ~DateEntryViewControllerDelegate() = default;
    virtual void dateEntryViewController(DateEntryViewController* controller,
                                         foundation::Date date) = 0;
};

class DateEntryViewController : public QWidget {
    Q_OBJECT
public:
    // A popup (Qt::Popup) holding the date-time edit; the date is now.
    explicit DateEntryViewController(QWidget* parent = nullptr);

    foundation::Date date() const { return m_date; }
    // Stores the date and moves the edit to it when it shows another.
    void setDate(foundation::Date date);
    std::optional<foundation::Date> minimumDate;
    std::optional<foundation::Date> maximumDate;
    DateEntryViewControllerDelegate* delegate = nullptr;

    // Gives the edit its bounds, its date and its action.
    void viewDidLoad();
    // The edit's action: the sender must be the date-time edit.
    void handleChangeDate(QObject* sender);

    QDateTimeEdit* datePicker() const { return m_datePicker; }

private:
    QPointer<QDateTimeEdit> m_datePicker;
    foundation::Date m_date;
    bool m_loaded = false;
};

QDateTime qDateTimeOf(foundation::Date date);
foundation::Date dateOf(const QDateTime& dateTime);
