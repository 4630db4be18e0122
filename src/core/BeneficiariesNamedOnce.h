#pragma once

// The children an event names, each real person once, for the texts that
// list them (the device-calendar export titles, the timeline rows).

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include <vector>

// The listed persons that are beneficiaries of the event, in list order, each
// real person once: a person is left out when a person listed before it
// already answered for one of the beneficiaries it matches (a child's own
// record and the other parent's shared copy of it), as
// CustodyEvent::distinctBeneficiariesCount groups them.
std::vector<CustodyPerson> beneficiaryPersonsNamedOnce(const CustodyEvent& event,
                                                       const std::vector<CustodyPerson>& persons);
