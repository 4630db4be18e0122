/*
 * Builds the custody workbook from a context: it fetches the primary persons and every event of
 * scope all with no further filters, then makes one sheet per type in the fixed order care, call,
 * expense, memo. Each sheet gets the complete event list and keeps only its own type.
 */
#include "spreadsheet/CustodySpreadsheetContainer.h"

#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

CustodySpreadsheetContainer CustodySpreadsheetContainer::initFromContext(
    objectstore::ManagedObjectContext& context) {
    CustodySpreadsheetContainer container;
    const std::vector<CustodyPerson> persons =
        PersonManagedObject::custodyPersons(PersonScope::primary, context);
    const std::vector<CustodyEvent> events = EventManagedObject::custodyEvents(
        EventScope::all, std::nullopt, std::nullopt, std::nullopt, std::nullopt, context);
    container.sheets = makeSheets({CustodyEventType::care, CustodyEventType::call,
                                   CustodyEventType::expense, CustodyEventType::memo},
                                  events, persons);
    return container;
}

std::vector<std::shared_ptr<SpreadsheetSheet>> CustodySpreadsheetContainer::makeSheets(
    const std::vector<CustodyEventType>& types, const std::vector<CustodyEvent>& events,
    const std::vector<CustodyPerson>& persons) {
    std::vector<std::shared_ptr<SpreadsheetSheet>> sheets;
    // Each sheet is a CustodySpreadsheetSheet held by shared pointer to the SpreadsheetSheet base.
    sheets.reserve(types.size());
    for (const CustodyEventType type : types) {
        sheets.push_back(std::make_shared<CustodySpreadsheetSheet>(type, events, persons));
    }
    return sheets;
}
