#pragma once

// The widget of the generic outlines: a tree view over a model of the
// controller's items, with each row's cell made by the controller. The tree
// view forgets expansion when its model is reset, so the view keeps the
// identifiers of the expanded items and expands them again after each
// rebuild; items missing from a rebuild are forgotten and come back
// collapsed. A reload whose tree holds the same items in the same places
// resets nothing: it fills the shown cells again. The cells a reload releases are reused for rows
// of the same kind (makeView), with their button's connections dropped: a configurator sets
// everything its cells show and connects them anew.

#include "ui/GenericOutlineViewCell.h"
#include "ui/OutlineView.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTreeView>

#include <memory>
#include <optional>
#include <vector>

// The controller's tree as an item model: one column, the item's title as
// display and accessible text, its image as decoration, its row height as
// size hint; selectable where the controller allows it. The tree is read
// from the controller at each reset.
class GenericOutlineItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GenericOutlineItemModel(QObject* parent = nullptr);
    ~GenericOutlineItemModel() override;

    void setController(GenericOutlineViewController* controller);
    // Reads the tree again (a model reset).
    void rebuild();
    // Whether the controller's tree holds the items read last, in the same
    // places (then a reload needs no reset).
    bool holdsSameTree() const;
    // Tells the views of the rows under parent whose title, image, height or
    // selectability changed since they were read or last announced.
    void announceDataChanged(const QModelIndex& parent = {});

    GenericOutlineItem* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const GenericOutlineItem* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Shown;
    struct Node;
    Shown shownOf(const GenericOutlineItem& item) const;
    const Node* nodeOf(const QModelIndex& index) const;
    bool holdsSameChildren(const Node& node) const;
    void readChildren(Node& node);

    QPointer<GenericOutlineViewController> m_controller;
    std::unique_ptr<Node> m_root;
    QHash<const GenericOutlineItem*, const Node*> m_nodes;
};

class GenericOutlineView : public QTreeView, public OutlineView {
    Q_OBJECT
public:
    explicit GenericOutlineView(QWidget* parent = nullptr);
    ~GenericOutlineView() override;

    GenericOutlineItemModel* outlineModel() const { return m_model; }
    QString columnIdentifier() const { return m_columnIdentifier; }
    void setColumnIdentifier(const QString& identifier) { m_columnIdentifier = identifier; }

    void setController(GenericOutlineViewController* controller) override;
    void registerNib(const CellNib& nib, const QString& identifier) override;
    QWidget* makeView(const QString& identifier) override;
    void reloadData() override;
    void expandItem(GenericOutlineItem* item, bool expandChildren) override;
    bool isItemExpanded(const GenericOutlineItem* item) const override;
    int selectedRow() const override;
    GenericOutlineItem* itemAtRow(int row) const override;
    QObject* outlineObject() override { return this; }
    // During a reload: keeps a released cell for reuse; false otherwise.
    bool enqueueReusableCell(QWidget* view);

private:
    void makeCells(const QModelIndex& parent);
    // Fills the rows' cells again, in place.
    void refreshCells(const QModelIndex& parent);

    GenericOutlineItemModel* m_model;
    QPointer<GenericOutlineViewController> m_controller;
    QHash<QString, CellNib> m_nibs;
    QHash<QString, QList<QPointer<GenericOutlineViewCell>>> m_reusableCells;
    QSet<QString> m_expandedIdentifiers;
    QString m_columnIdentifier = QStringLiteral("Outline");
    bool m_reloading = false;
};
