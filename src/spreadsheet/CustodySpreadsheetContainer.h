#pragma once

// The custody workbook: four sheets, care, call, expense and memo, built from
// the journal as a context holds it.

#include "spreadsheet/CustodySpreadsheetSheet.h"
#include "spreadsheet/SpreadsheetContainer.h"

#include <memory>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

class CustodySpreadsheetContainer : public SpreadsheetContainer {
public:
    // The workbook of the readable persons (one per person, caregivers first)
    // and every readable event of every status but removed and deleted ones.
    // Call on the context's own queue. A failed fetch leaves its list empty:
    // the four sheets are made all the same.
    static CustodySpreadsheetContainer initFromContext(objectstore::ManagedObjectContext& context);

    // One sheet per type, in the list's order.
    static std::vector<std::shared_ptr<SpreadsheetSheet>> makeSheets(
        const std::vector<CustodyEventType>& types, const std::vector<CustodyEvent>& events,
        const std::vector<CustodyPerson>& persons);
};
