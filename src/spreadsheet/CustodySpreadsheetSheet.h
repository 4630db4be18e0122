#pragma once

// One sheet of the custody workbook: the events of one type, one row each,
// sorted by their actual start, under a header row whose columns depend on
// the type and on the persons (one column per child, per person or per
// best-interest tag for some kinds).
//
// Per-person amounts divide an event's amount by its distinct beneficiaries,
// counted as CustodyEvent::beneficiariesCountFactor counts them, so the
// shares of an event add up to its amount.

#include "spreadsheet/CustodySpreadsheetColumnType.h"
#include "spreadsheet/SpreadsheetContainer.h"

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include <vector>

class CustodySpreadsheetSheet : public SpreadsheetSheet {
public:
    // The sheet of the type, from every loaded event (of every type) and the
    // loaded persons in their order (caregivers first, then children).
    CustodySpreadsheetSheet(CustodyEventType custodyEventType,
                            const std::vector<CustodyEvent>& events,
                            const std::vector<CustodyPerson>& persons);

    // The type whose events the sheet lists.
    CustodyEventType custodyEventType;

    // The column kinds of a sheet of the type, in order.
    static const std::vector<CustodySpreadsheetColumnType>& columnTypes(CustodyEventType type);
    // The header cells of one kind; none for a per-child kind without children.
    static std::vector<SpreadsheetCell> headerCells(CustodySpreadsheetColumnType kind,
                                                    CustodyEventType eventType,
                                                    const std::vector<CustodyPerson>& persons);
    // The value cells of one kind for the event, as many as its header cells.
    static std::vector<SpreadsheetCell> cells(CustodySpreadsheetColumnType kind,
                                              const CustodyEvent& event,
                                              const std::vector<CustodyPerson>& persons);
};
