#pragma once

// The row model of every generic table: which cell kind shows the row, its
// fixed height, the subclass's key of the row and what the row stands for.
// Rows are shared objects compared by identity.

#include "ui/CellViewIdentifier.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class GenericTableItem {
public:
    GenericTableItem(CellViewIdentifier cellViewIdentifier, std::optional<double> height,
                     std::optional<QString> itemIdentifier, QVariant context = {},
                     std::optional<QString> title = std::nullopt,
                     std::optional<QString> subtitle = std::nullopt, bool isGroupRow = false)
        : cellViewIdentifier(cellViewIdentifier),
          height(height),
          isGroupRow(isGroupRow),
          itemIdentifier(std::move(itemIdentifier)),
          context(std::move(context)),
          title(std::move(title)),
          subtitle(std::move(subtitle)) {}

    GenericTableItem() = delete;

    CellViewIdentifier cellViewIdentifier;
    // Row height in points; absent: the kind's default.
    std::optional<double> height;
    bool isGroupRow = false;
    std::optional<QString> itemIdentifier;
    // What the row stands for (an event, a person, a rule …).
    QVariant context;
    std::optional<QString> title;
    std::optional<QString> subtitle;
};

using GenericTableItemPtr = std::shared_ptr<GenericTableItem>;

inline GenericTableItemPtr makeTableItem(CellViewIdentifier cellViewIdentifier,
                                         std::optional<double> height,
                                         std::optional<QString> itemIdentifier,
                                         QVariant context = {},
                                         std::optional<QString> title = std::nullopt,
                                         std::optional<QString> subtitle = std::nullopt,
                                         bool isGroupRow = false) {
    return std::make_shared<GenericTableItem>(cellViewIdentifier, height, std::move(itemIdentifier),
                                              std::move(context), std::move(title),
                                              std::move(subtitle), isGroupRow);
}
