#pragma once

// The place in the interface that asks for a caregivers-and-beneficiaries
// text; it decides whether persons show their nick or their full name.

#include "core/CustodyPerson.h"

#include <QString>

#include <optional>
#include <vector>

enum class UserInterfaceComponent {
    eventSummary,       // the editor's share text and the reminder notifications (nick)
    reportHeaderNames,  // the report's page header, full names
    reportHeaderNicks,  // the report's page header, nicks
    calendar,           // (nick)
    timeline,           // (nick)
    reportTimelineRow,  // the rows of the report's timeline chapters (full name)
    widget,             // (nick)
};

// Whether the component shows nicks (else full names).
bool showsNick(UserInterfaceComponent component);

// "Mum: Anna, Ben" in the persons' given order; only the beneficiaries when
// both lists hold the same persons ("Mum, Dad" for a memo about the
// caregivers). None, with the line "Error in
// UserInterfaceComponent.caregiversBeneficiariesText: Not enough persons",
// when either list is empty.
std::optional<QString> caregiversBeneficiariesText(UserInterfaceComponent component,
                                                   const std::vector<CustodyPerson>& caregivers,
                                                   const std::vector<CustodyPerson>& beneficiaries);
