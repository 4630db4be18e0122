#include "app/editor/DateEntryViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

#include <QDateTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QDateTime qDateTimeOf(foundation::Date date) {
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround(date.udate())),
        QTimeZone(foundation::Environment::timeZone().identifier().toUtf8()));
}

foundation::Date dateOf(const QDateTime& dateTime) {
    return foundation::Date::fromUDate(double(dateTime.toMSecsSinceEpoch()));
}

DateEntryViewController::DateEntryViewController(QWidget* parent)
    : QWidget(parent, Qt::Popup), m_date(foundation::now()) {
    m_datePicker = new QDateTimeEdit(this);
    m_datePicker->setCalendarPopup(true);
    m_datePicker->setAccessibleName(localized(u"DATE"_s));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_datePicker);
}

void DateEntryViewController::setDate(foundation::Date date) {
    m_date = date;
    if (m_datePicker && dateOf(m_datePicker->dateTime()) != date) {
        const QSignalBlocker blocker(m_datePicker);
        m_datePicker->setDateTime(qDateTimeOf(date));
    }
}

void DateEntryViewController::viewDidLoad() {
    if (!m_datePicker) {
        return;
    }
    const QSignalBlocker blocker(m_datePicker);
    if (minimumDate) {
        m_datePicker->setMinimumDateTime(qDateTimeOf(*minimumDate));
    } else {
        m_datePicker->clearMinimumDateTime();
    }
    if (maximumDate) {
        m_datePicker->setMaximumDateTime(qDateTimeOf(*maximumDate));
    } else {
        m_datePicker->clearMaximumDateTime();
    }
    m_datePicker->setDateTime(qDateTimeOf(m_date));
    if (!m_loaded) {
        m_loaded = true;
        connect(m_datePicker, &QDateTimeEdit::dateTimeChanged, this,
                [this] { handleChangeDate(m_datePicker); });
    }
}

void DateEntryViewController::handleChangeDate(QObject* sender) {
    LOG_WARNING(u"called"_s, u"handleChangeDate(_:)"_s);
    auto* picker = qobject_cast<QDateTimeEdit*>(sender);
    if (!picker) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleChangeDate(_:)"_s);
        return;
    }
    if (!picker->isEnabled() || !delegate) {
        return;
    }
    const foundation::Date date = dateOf(picker->dateTime());
    if (date == m_date) {
        return;
    }
    m_date = date;
    delegate->dateEntryViewController(this, date);
}
