#pragma once

// Reading a custody event record from a stored Event object.

#include "core/CustodyEvent.h"
#include "database/EventManagedObject.h"

// The record of the object, field by field. Never fails: a missing text reads
// as empty, missing dates as the reference date, missing amounts as zero, a
// missing currency as the locale's; unknown codes fall back with their lines
// (the access level with an error entry). With shouldLoadBlobContainer set,
// the attachments are loaded from the event's file; otherwise the record
// carries none. Runs on the queue of the object's context.
CustodyEvent custodyEventFromManagedObject(const EventManagedObject& object,
                                           bool shouldLoadBlobContainer);
