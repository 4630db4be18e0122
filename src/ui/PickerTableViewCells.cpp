#include "ui/PickerTableViewCells.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/DateComponentsFormatter.h"

#include <QDateTime>
#include <QHBoxLayout>

#include <cmath>
#include <cstdint>

using foundation::DateComponents;

namespace {

QLabel* makeRowLabel() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setAccessibleName(localized(QStringLiteral("ACCESSIBLE LABEL")));
    return label;
}

// Whole seconds of a duration, towards zero; absent when it has none.
std::optional<std::int64_t> wholeSeconds(double duration) {
    if (!std::isfinite(duration) || std::abs(duration) >= 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(duration));
}

}  // namespace

// MARK: - Date picker

void useFourDigitYears(QDateTimeEdit* picker) {
    QString format = picker->displayFormat();
    if (format.contains(QLatin1String("yyyy"))) {
        return;
    }
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    picker->setDisplayFormat(format);
}

DatePickerTableViewCell::DatePickerTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      labelTextField(makeRowLabel()),
      valueDatePicker(new GenericDatePicker) {
    useFourDigitYears(valueDatePicker);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(labelTextField);
    row->addWidget(valueDatePicker, 1);
}

void DatePickerTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<DatePickerTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    valueDatePicker->target = this;
    valueDatePicker->didEndEditingAction = QByteArrayLiteral("handleDateChange");
    if (auto* loop = dynamic_cast<DynamicKeyViewLoopController*>(controller)) {
        valueDatePicker->setDynamicKeyViewLoopController(loop);
    }
    GenericTableViewCell::configure(controller, item);
}

QWidget* DatePickerTableViewCell::dynamicKeyView(QWidget* focused) {
    if (focused == valueDatePicker) {
        return nullptr;
    }
    return valueDatePicker->isEnabled() ? valueDatePicker : nullptr;
}

void DatePickerTableViewCell::handleDateChange(GenericDatePicker* sender) {
    handleDateChange(static_cast<QObject*>(sender));
}

void DatePickerTableViewCell::handleDateChange(QObject* sender) {
    if (!qobject_cast<GenericDatePicker*>(sender)) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"),
                  QStringLiteral("handleDateChange(_:)"));
        return;
    }
    DatePickerTableViewCellDelegate* target = m_delegate.get();
    if (!valueDatePicker->isEnabled() || !target) {
        return;
    }
    const foundation::Date committed = target->datePickerTableViewCell(this, dateValue());
    if (dateValue() != committed) {
        setDateValue(committed);
    }
}

foundation::Date DatePickerTableViewCell::dateValue() const {
    return foundation::Date::fromUDate(
        static_cast<double>(valueDatePicker->dateTime().toMSecsSinceEpoch()));
}

void DatePickerTableViewCell::setDateValue(foundation::Date date) {
    if (!date.isFinite()) {
        return;
    }
    valueDatePicker->setDateTime(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.udate()))));
}

// MARK: - Duration picker

DurationPickerTableViewCell::DurationPickerTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      labelTextField(makeRowLabel()),
      hoursPopUpButton(new QComboBox),
      minutesPopUpButton(new QComboBox) {
    hoursPopUpButton->setAccessibleName(localized(QStringLiteral("ACCESSIBLE HOURS")));
    minutesPopUpButton->setAccessibleName(localized(QStringLiteral("ACCESSIBLE MINUTES")));
    hoursPopUpButton->setEnabled(false);
    minutesPopUpButton->setEnabled(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(labelTextField);
    row->addWidget(hoursPopUpButton);
    row->addWidget(minutesPopUpButton);
    row->addStretch(1);
    for (QComboBox* popUp : {hoursPopUpButton, minutesPopUpButton}) {
        connect(popUp, &QComboBox::activated, this,
                [this, popUp](int index) { handleDurationChange(popUp, index); });
    }
}

void DurationPickerTableViewCell::makeDurationMenu(QComboBox* popUp, bool forMinutes) {
    foundation::DateComponentsFormatter formatter;
    formatter.setUnitsStyle(foundation::DateComponentsFormatter::UnitsStyle::shortStyle);
    formatter.setAllowedUnits(forMinutes ? foundation::CalendarComponent::minute
                                         : foundation::CalendarComponent::hour);
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    const int count = forMinutes ? 60 : 9;
    for (int value = 0; value < count; ++value) {
        DateComponents components;
        (forMinutes ? components.minute : components.hour) = value;
        const QString title = formatter.string(components).value_or(QString::number(value));
        popUp->addItem(title, QVariant::fromValue(components));
    }
}

void DurationPickerTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<DurationPickerTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    labelTextField->setText(localized(QStringLiteral("DURATION")));
    makeDurationMenu(hoursPopUpButton, false);
    makeDurationMenu(minutesPopUpButton, true);
    GenericTableViewCell::configure(controller, item);
    updateContent();
}

void DurationPickerTableViewCell::updateContent() {
    const QString function = QStringLiteral("updateContent()");
    const std::optional<std::int64_t> seconds = duration ? wholeSeconds(*duration) : std::nullopt;
    if (!seconds) {
        LOG_ERROR(QStringLiteral("No duration"), function);
        return;
    }
    if (hoursPopUpButton->count() == 0) {
        LOG_ERROR(QStringLiteral("No hoursMenu"), function);
        return;
    }
    DateComponents hours;
    hours.hour = std::min<std::int64_t>(*seconds / 3600, 8);
    const int hoursIndex = hoursPopUpButton->findData(QVariant::fromValue(hours));
    if (hoursIndex < 0) {
        LOG_ERROR(QStringLiteral("No hoursMenuItem"), function);
        return;
    }
    hoursPopUpButton->setCurrentIndex(hoursIndex);
    hoursPopUpButton->setEnabled(isEnabled);
    if (minutesPopUpButton->count() == 0) {
        LOG_ERROR(QStringLiteral("No minutesMenu"), function);
        return;
    }
    DateComponents minutes;
    minutes.minute = (*seconds / 60) % 60;
    const int minutesIndex = minutesPopUpButton->findData(QVariant::fromValue(minutes));
    if (minutesIndex < 0) {
        LOG_ERROR(QStringLiteral("No minutesMenuItem"), function);
        return;
    }
    minutesPopUpButton->setCurrentIndex(minutesIndex);
    minutesPopUpButton->setEnabled(isEnabled);
}

void DurationPickerTableViewCell::handleDurationChange(QComboBox* popUp, int index) {
    const QString function = QStringLiteral("handleDurationChange(_:)");
    if (!popUp || index < 0 || index >= popUp->count()) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"), function);
        return;
    }
    const std::optional<std::int64_t> seconds = duration ? wholeSeconds(*duration) : std::nullopt;
    if (!seconds) {
        LOG_ERROR(QStringLiteral("No duration"), function);
        return;
    }
    const QVariant data = popUp->itemData(index);
    if (!data.canConvert<DateComponents>()) {
        LOG_ERROR(QStringLiteral("No dateComponents"), function);
        return;
    }
    DurationPickerTableViewCellDelegate* target = m_delegate.get();
    if (!isEnabled || !target) {
        return;
    }
    const DateComponents components = data.value<DateComponents>();
    double proposed = *duration;
    if (components.hour) {
        proposed = static_cast<double>(*components.hour * 3600 + ((*seconds / 60) % 60) * 60);
    } else if (components.minute) {
        proposed = static_cast<double>(std::min<std::int64_t>(*seconds / 3600, 8) * 3600 +
                                       *components.minute * 60);
    }
    if (proposed == *duration) {
        return;
    }
    const double committed = target->durationPickerTableViewCell(this, proposed);
    if (committed != *duration) {
        duration = committed;
        updateContent();
    }
}
