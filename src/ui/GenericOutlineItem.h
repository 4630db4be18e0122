#pragma once

// The row model of the generic outlines. Items are shared objects compared
// by identity; the outline controller hands the same object back for the
// same identifier on every rebuild, so a node keeps its expansion.

#include "ui/CellViewIdentifier.h"

#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class GenericOutlineItem;
using GenericOutlineItemPtr = std::shared_ptr<GenericOutlineItem>;

class GenericOutlineItem {
public:
    GenericOutlineItem(CellViewIdentifier cellViewIdentifier, bool isExpandable,
                       std::optional<double> height, QString itemIdentifier, QVariant context,
                       QString title, std::optional<QImage> image)
        : cellViewIdentifier(cellViewIdentifier),
          height(height),
          isLeaf(!isExpandable),
          context(std::move(context)),
          title(std::move(title)),
          image(std::move(image)),
          m_itemIdentifier(std::move(itemIdentifier)) {}
    GenericOutlineItem() = delete;

    CellViewIdentifier cellViewIdentifier;
    std::optional<double> height;
    // A leaf is never expandable and reports no children.
    bool isLeaf;
    bool selectionEnabled = false;
    std::vector<GenericOutlineItemPtr> children;
    QVariant context;
    QString title;
    std::optional<QImage> image;

    const QString& itemIdentifier() const { return m_itemIdentifier; }

private:
    QString m_itemIdentifier;
};
