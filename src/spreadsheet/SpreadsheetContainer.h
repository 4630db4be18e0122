#pragma once

// The workbook model the package writer reads: sheets of typed cells, each
// with its tab name and column widths. Built once, written, then released.

#include "spreadsheet/SpreadsheetCell.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

class SpreadsheetSheet {
public:
    using Row = std::vector<SpreadsheetCell>;

    SpreadsheetSheet(QString name, std::map<int, float> colWidthByIndex)
        : name(std::move(name)), colWidthByIndex(std::move(colWidthByIndex)) {}
    virtual ~SpreadsheetSheet() = default;

    // The text on the sheet's tab.
    QString name;
    // The width of column i, keyed by its 0-based position; a column without
    // an entry gets the default width.
    std::map<int, float> colWidthByIndex;
    // Row 0 is the header row.
    std::vector<Row> rows;

    // The number of cells in the first row; 0, with the error "No rows",
    // when the sheet has no rows.
    int colsCount() const;
};

class SpreadsheetContainer {
public:
    virtual ~SpreadsheetContainer() = default;

    // In workbook order.
    std::vector<std::shared_ptr<SpreadsheetSheet>> sheets;
};
