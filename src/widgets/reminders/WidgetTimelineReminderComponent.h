#pragma once

// One row of the reminders widget: a planned event as the widget shows it on
// a given day, with its persons' badges (the caregiver first, then the
// listed beneficiaries other than the caregiver, in the persons' order) and
// the due style and text relative to that day.
//
// An event whose caregiver is not among the persons makes no row; that
// prints "Error in WidgetTimelineReminderComponent.init(displayOn:event:
// persons:): No caregiver".

#include "payloads/WidgetPayload.h"

#include "core/ColorEncoded.h"
#include "core/CustodyEventType.h"

#include "platform/foundation/Date.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct WidgetTimelineReminderComponent {
    enum class DueStyle { overdue, today, future };

    struct PersonLabelComponent {
        QString identifier;
        QString nick;
        ColorEncoded colorEncoded;
        bool operator==(const PersonLabelComponent&) const = default;
    };

    QString identifier;
    CustodyEventType type = CustodyEventType::care;
    QString title;
    std::vector<PersonLabelComponent> personsLabels;
    foundation::Date dueDate;
    QString dueAmountText;
    DueStyle dueStyle = DueStyle::future;
    QString dueText;
    QString notes;
    std::optional<QUrl> actionURL;

    static std::optional<WidgetTimelineReminderComponent> make(
        foundation::Date displayOn, const WidgetEventPayload& event,
        const std::vector<WidgetPersonPayload>& persons);

    bool operator==(const WidgetTimelineReminderComponent&) const = default;
};

namespace reminderswidget {

// The due day against the displayed day, both cut to their day's start in
// the current calendar.
WidgetTimelineReminderComponent::DueStyle dueStyle(foundation::Date displayOn,
                                                   foundation::Date dueDate);

}  // namespace reminderswidget
