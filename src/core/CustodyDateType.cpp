#include "core/CustodyDateType.h"

#include "core/Localization.h"

QString rowTitle(CustodyDateType dateType, CustodyEventType eventType) {
    const bool hasEnd = eventType == CustodyEventType::care || eventType == CustodyEventType::call;
    switch (dateType) {
    case CustodyDateType::dateFrom:
        return startDateRowTitle(eventType, false);
    case CustodyDateType::plannedDateFrom:
        return startDateRowTitle(eventType, true);
    case CustodyDateType::dateTo:
        return hasEnd ? localized(QStringLiteral("ENDED")) : startDateRowTitle(eventType, false);
    case CustodyDateType::plannedDateTo:
        return hasEnd ? localized(QStringLiteral("TO")) : startDateRowTitle(eventType, true);
    }
    return {};
}
