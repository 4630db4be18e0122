#pragma once

// Which of an event's four dates is meant. Never stored.

#include "core/CustodyEventType.h"

#include <QString>

#include <array>

enum class CustodyDateType { dateFrom, plannedDateFrom, dateTo, plannedDateTo };

inline constexpr std::array<CustodyDateType, 4> allCustodyDateTypes = {
    CustodyDateType::dateFrom, CustodyDateType::plannedDateFrom, CustodyDateType::dateTo,
    CustodyDateType::plannedDateTo};

// The editor row title of the date for an event of the type: "FROM" … "TO"
// and "STARTED" … "ENDED" for parenting time and calls; the start-date title
// of the same side for both dates of expenses and memos.
QString rowTitle(CustodyDateType dateType, CustodyEventType eventType);
