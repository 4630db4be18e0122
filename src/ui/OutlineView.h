#pragma once

// What a generic outline controller needs of its outline. GenericOutlineView
// is the widget that implements it; tests use a small stand-in.

#include "ui/CellNibs.h"
#include "ui/GenericOutlineItem.h"

#include <QObject>
#include <QString>

class GenericOutlineViewController;

class OutlineView {
public:
    virtual ~OutlineView() = default;

    virtual void setController(GenericOutlineViewController* controller) = 0;
    virtual void registerNib(const CellNib& nib, const QString& identifier) = 0;
    // A cell for a registered identifier, from the reuse queue when one is
    // waiting; null when nothing is registered or the nib makes nothing.
    virtual QWidget* makeView(const QString& identifier) = 0;
    virtual void reloadData() = 0;
    // Expands an item (null: every top-level item), with its descendants
    // when asked.
    virtual void expandItem(GenericOutlineItem* item, bool expandChildren) = 0;
    virtual bool isItemExpanded(const GenericOutlineItem* item) const = 0;
    // The selected row; -1 when nothing is selected.
    virtual int selectedRow() const = 0;
    // The item shown in a row; null for none.
    virtual GenericOutlineItem* itemAtRow(int row) const = 0;
    virtual QObject* outlineObject() = 0;
};
