/*
 * Counts a sheet's columns from its first row alone, logging "No rows" and giving 0 when there are
 * none.
 */
#include "spreadsheet/SpreadsheetContainer.h"

#include "platform/foundation/Log.h"

int SpreadsheetSheet::colsCount() const {
    if (rows.empty()) {
        LOG_ERROR(QStringLiteral("No rows"), QStringLiteral("colsCount()"));
        return 0;
    }
    return static_cast<int>(rows.front().size());
}
