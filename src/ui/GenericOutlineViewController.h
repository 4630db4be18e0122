#pragma once

// The base of the tree screens. The subclass rebuilds its whole tree on every
// change, asking `reusableItem` for each item by a stable identifier: an
// item of the previous build comes back as the same object with its fields
// reset, and `discardStaleItems` then drops the items not asked for. Reused
// nodes keep their expansion across rebuilds.
//
// A build: ask `reusableItem` for every item (parents before children,
// appending each child to its parent's `children`), set `contentArray`, call
// `discardStaleItems`, reload the outline.

#include "ui/GenericOutlineItem.h"
#include "ui/OutlineView.h"
#include "ui/WeakInterface.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>
#include <vector>

class GenericOutlineViewCell;

class GenericOutlineViewController : public QObject {
    Q_OBJECT
public:
    explicit GenericOutlineViewController(QObject* parent = nullptr);
    ~GenericOutlineViewController() override;

    OutlineView* outlineView() const { return m_outlineView.get(); }
    void setOutlineView(OutlineView* outlineView) { m_outlineView.reset(outlineView); }

    std::vector<GenericOutlineItemPtr> contentArray;
    QHash<QString, GenericOutlineItemPtr> reusableItemsByIdentifier;
    QStringList reusedItemIdentifiers;

    // Called with the selected row and its item when a row is selected.
    virtual void outlineViewDidSelectRow(OutlineView* outlineView, int row,
                                         GenericOutlineItem& item);

    GenericOutlineItemPtr reusableItem(CellViewIdentifier cellViewIdentifier, bool isExpandable,
                                       std::optional<double> height, const QString& itemIdentifier,
                                       const QVariant& context, const QString& title,
                                       const std::optional<QImage>& image);
    void discardStaleItems();

    // Registers the nib of each kind with the outline (the kind's own nib,
    // else the shared "CellViews").
    void registerCellViews(const std::vector<CellViewIdentifier>& identifiers);

    // After the interface is connected: reloads and expands everything.
    void awakeFromNib();
    // Checks that the outline is connected.
    virtual void viewDidLoad();

    // Data source and delegate, as the outline asks (null: the root).
    int numberOfChildren(const GenericOutlineItem* item) const;
    GenericOutlineItemPtr child(int index, const GenericOutlineItem* item) const;
    bool isItemExpandable(const GenericOutlineItem* item) const;
    GenericOutlineViewCell* viewForItem(const GenericOutlineItem* item,
                                        const std::optional<QString>& tableColumn);
    double heightOfRow(const GenericOutlineItem* item) const;
    bool shouldSelectItem(const GenericOutlineItem* item) const;
    void outlineViewSelectionDidChange();

private:
    WeakInterface<OutlineView> m_outlineView;
};
