#include "widgets/reminders/WidgetTimelineReminderComponent.h"

#include "core/DateIntervalHelpers.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Calendar.h"

using foundation::Calendar;
using foundation::CalendarComponent;
using foundation::Date;

std::optional<WidgetTimelineReminderComponent> WidgetTimelineReminderComponent::make(
    Date displayOn, const WidgetEventPayload& event,
    const std::vector<WidgetPersonPayload>& persons) {
    const WidgetPersonPayload* caregiver = nullptr;
    for (const WidgetPersonPayload& person : persons) {
        if (person.identifier == event.caregiver) {
            caregiver = &person;
            break;
        }
    }
    if (!caregiver) {
        printLine(QStringLiteral(
            "Error in WidgetTimelineReminderComponent.init(displayOn:event:persons:): "
            "No caregiver"));
        return std::nullopt;
    }
    WidgetTimelineReminderComponent component;
    component.personsLabels.push_back(
        {caregiver->identifier, caregiver->nick, caregiver->colorEncoded});
    for (const WidgetPersonPayload& person : persons) {
        if (person.identifier != caregiver->identifier &&
            event.beneficiaries.contains(person.identifier)) {
            component.personsLabels.push_back(
                {person.identifier, person.nick, person.colorEncoded});
        }
    }
    component.identifier = event.identifier;
    component.type = event.type;
    component.title = event.title;
    component.dueDate = event.plannedDateFrom;
    component.dueAmountText = event.dueAmountText;
    component.notes = event.notes;
    component.actionURL = event.actionURL;
    component.dueStyle = reminderswidget::dueStyle(displayOn, event.plannedDateFrom);

    const Calendar calendar = Calendar::current();
    const Date start = calendar.startOfDay(displayOn).value_or(displayOn);
    const Date due = calendar.startOfDay(event.plannedDateFrom).value_or(event.plannedDateFrom);
    component.dueText = ::dueText(
        calendar.dateComponents({CalendarComponent::month, CalendarComponent::day}, start, due));
    return component;
}

namespace reminderswidget {

WidgetTimelineReminderComponent::DueStyle dueStyle(Date displayOn, Date dueDate) {
    using DueStyle = WidgetTimelineReminderComponent::DueStyle;
    const Calendar calendar = Calendar::current();
    const Date shown = calendar.startOfDay(displayOn).value_or(displayOn);
    const Date due = calendar.startOfDay(dueDate).value_or(dueDate);
    if (due < shown) {
        return DueStyle::overdue;
    }
    if (due == shown) {
        return DueStyle::today;
    }
    return DueStyle::future;
}

}  // namespace reminderswidget
