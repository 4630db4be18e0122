#include "core/CustodyEventStatus.h"

#include "core/Localization.h"

#include <algorithm>

namespace {

using Status = CustodyEventStatus;

bool contains(const std::vector<Status>& statuses, Status status) {
    return std::find(statuses.cbegin(), statuses.cend(), status) != statuses.cend();
}

QColor grey(double white) {
    return QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
}

}  // namespace

CustodyEventStatus custodyEventStatusFromStoredRawValue(const std::optional<QString>& rawValue) {
    return fromStoredCode(rawValue, CustodyEventStatus::permanentlyDeleted);
}

QString title(CustodyEventStatus status) {
    switch (status) {
    case Status::planned:
    case Status::virtualSpot:
        return localized(QStringLiteral("PLANNED"));
    case Status::canceled:
        return localized(QStringLiteral("CANCELED"));
    case Status::actual:
    case Status::unscheduled:
        return localized(QStringLiteral("ACTUAL"));
    case Status::removedSpot:
    case Status::permanentlyDeleted:
        return QString();
    }
    return QString();
}

// Function-local statics: made once, safely, on first use from any thread.
const std::vector<Status>& plannedStatuses() {
    static const std::vector<Status> statuses = {Status::planned, Status::virtualSpot};
    return statuses;
}

const std::vector<Status>& actualStatuses() {
    static const std::vector<Status> statuses = {Status::actual, Status::unscheduled};
    return statuses;
}

const std::vector<Status>& scheduledStatuses() {
    static const std::vector<Status> statuses = {Status::planned, Status::canceled, Status::actual,
                                                 Status::virtualSpot};
    return statuses;
}

const std::vector<Status>& concludedStatuses() {
    static const std::vector<Status> statuses = {Status::actual, Status::unscheduled,
                                                 Status::canceled};
    return statuses;
}

const std::vector<Status>& deviationStatuses() {
    static const std::vector<Status> statuses = {Status::canceled, Status::actual,
                                                 Status::unscheduled};
    return statuses;
}

const std::vector<Status>& removedStatuses() {
    static const std::vector<Status> statuses = {Status::removedSpot, Status::permanentlyDeleted};
    return statuses;
}

bool isPlanned(CustodyEventStatus status) {
    return contains(plannedStatuses(), status);
}
bool isActual(CustodyEventStatus status) {
    return contains(actualStatuses(), status);
}
bool isScheduled(CustodyEventStatus status) {
    return contains(scheduledStatuses(), status);
}
bool isConcluded(CustodyEventStatus status) {
    return contains(concludedStatuses(), status);
}

TextAttributes printTextAttributes(CustodyEventStatus status) {
    TextAttributes attributes;
    switch (status) {
    case Status::planned:
        attributes.foregroundColor = grey(0.3);
        break;
    case Status::canceled:
        attributes.foregroundColor = grey(0.0);
        attributes.strikethroughColor = grey(0.0);
        attributes.strikethroughStyle = TextAttributes::strikethroughSingle;
        break;
    case Status::actual:
    case Status::unscheduled:
        attributes.foregroundColor = grey(0.0);
        break;
    case Status::virtualSpot:
        attributes.foregroundColor = grey(0.4);
        break;
    case Status::removedSpot:
    case Status::permanentlyDeleted:
        break;
    }
    return attributes;
}

TextAttributes screenTextAttributes(CustodyEventStatus status, Appearance appearance) {
    const QColor label =
        NamedColors::color(NamedColors::labelColorName(), appearance).value_or(QColor(Qt::black));
    TextAttributes attributes;
    attributes.foregroundColor = label;
    attributes.strikethroughColor = label;
    attributes.strikethroughStyle = TextAttributes::strikethroughNone;
    attributes.backgroundColor =
        NamedColors::color(NamedColors::clearColorName(), appearance).value_or(Qt::transparent);
    switch (status) {
    case Status::planned:
        attributes.foregroundColor =
            NamedColors::color(QStringLiteral("PlannedCustodyEvent_Screen"), appearance);
        break;
    case Status::virtualSpot:
        attributes.foregroundColor =
            NamedColors::color(QStringLiteral("VirtualCustodyEvent_Screen"), appearance);
        break;
    case Status::canceled:
        attributes.strikethroughStyle = TextAttributes::strikethroughSingle;
        break;
    case Status::actual:
    case Status::unscheduled:
    case Status::removedSpot:
    case Status::permanentlyDeleted:
        break;
    }
    return attributes;
}

TextAttributes screenTextAttributes(CustodyEventStatus status) {
    return screenTextAttributes(status, NamedColors::currentAppearance());
}
