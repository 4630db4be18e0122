#pragma once

// Stand-ins for the table and cells that the controller tests drive without
// showing any window.

#include "ui/GenericTableViewCell.h"
#include "ui/GenericTableViewController.h"
#include "ui/KeyViewLoopControls.h"
#include "ui/TableView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <climits>
#include <memory>
#include <vector>

// A table that keeps its rows in plain widgets and lets the test say which
// rows have views, which are visible and where the focus is.
class FakeTableView : public QObject, public TableView {
public:
    QPointer<GenericTableViewController> controller;
    QHash<QString, CellNib> nibs;
    std::vector<std::unique_ptr<QWidget>> rows;
    std::vector<QString> columns{QStringLiteral("Details")};
    // Rows from this index on get no views (scrolled far out of sight).
    int rowsWithViews = INT_MAX;
    QPointer<QWidget> focus;
    std::pair<int, int> visibleRows{0, 100};
    std::vector<int> scrolledTo;
    int reloads = 0;
    int focusTakenAway = 0;

    void setController(GenericTableViewController* value) override { controller = value; }
    void setAllowsEmptySelection(bool) override {}
    void registerNib(const CellNib& nib, const QString& identifier) override {
        nibs.insert(identifier, nib);
    }
    QWidget* makeView(const QString& identifier, QObject* owner) override {
        const auto nib = nibs.constFind(identifier);
        return nib == nibs.cend() ? nullptr : (*nib)(identifier, owner);
    }
    void reloadData() override {
        ++reloads;
        rows.clear();
        const int count = controller ? controller->numberOfRows() : 0;
        for (int row = 0; row < count; ++row) {
            auto holder = std::make_unique<QWidget>();
            if (row < rowsWithViews) {
                for (const QString& column : columns) {
                    if (QWidget* cell = controller->viewForRow(row, column)) {
                        cell->setParent(holder.get());
                        cell->setObjectName(column);
                    }
                }
            }
            rows.push_back(std::move(holder));
        }
    }
    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    std::optional<QString> columnIdentifier(int column) const override {
        if (column < 0 || column >= static_cast<int>(columns.size())) return std::nullopt;
        return columns[static_cast<size_t>(column)];
    }
    QWidget* existingView(int row, int column) const override {
        if (row < 0 || row >= numberOfRows() || column >= static_cast<int>(columns.size())) {
            return nullptr;
        }
        return rows[static_cast<size_t>(row)]->findChild<QWidget*>(
            columns[static_cast<size_t>(column)], Qt::FindDirectChildrenOnly);
    }
    int rowForView(const QWidget* view) const override {
        for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
            for (size_t row = 0; row < rows.size(); ++row) {
                if (rows[row].get() == widget) return static_cast<int>(row);
            }
        }
        return -1;
    }
    std::pair<int, int> rowsInVisibleRect() const override { return visibleRows; }
    void scrollRowToVisible(int row) override { scrolledTo.push_back(row); }
    QWidget* firstResponder() const override { return focus; }
    void makeFirstResponderNone() override {
        ++focusTakenAway;
        focus = nullptr;
    }
    QObject* tableObject() override { return this; }
};

// A cell that counts its fillings and, when asked, has one editable text
// control that takes part in the focus loop.
class RecordingCell : public GenericTableViewCell {
public:
    explicit RecordingCell(bool withControl) {
        if (withControl) {
            control = new GenericTextView(this);
        }
    }
    void configure(QObject* controller, const GenericTableItem& item) override {
        ++fillings;
        if (control) {
            control->setDynamicKeyViewLoopController(
                dynamic_cast<DynamicKeyViewLoopController*>(controller));
        }
        GenericTableViewCell::configure(controller, item);
    }
    QWidget* dynamicKeyView(QWidget* focused) override {
        if (control && !control->isReadOnly() && control != focused) return control;
        return nullptr;
    }

    int fillings = 0;
    GenericTextView* control = nullptr;
};

// A table screen whose rows and advice the test sets, and which records each
// filling with the reset counter it saw.
class SampleTableController : public GenericTableViewController,
                              public TableViewCellDynamicConfigurator {
public:
    std::vector<GenericTableItemPtr> items;
    std::vector<AdviceItem> advice;
    int adviceRequests = 0;
    // (item identifier, isResettingContent) of each filling.
    std::vector<std::pair<QString, qint64>> filled;

    std::vector<GenericTableItemPtr> newTableItems() override { return items; }
    std::vector<AdviceItem> newAdviceItems() override {
        ++adviceRequests;
        return advice;
    }
    // A row whose context is true has an editable control.
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override {
        if (auto* recording = dynamic_cast<RecordingCell*>(cell); recording && recording->control) {
            recording->control->setReadOnly(!item.context.toBool());
        }
        filled.emplace_back(item.itemIdentifier.value_or(QStringLiteral("-")), isResettingContent);
    }
    QStringList filledIdentifiers() const {
        QStringList names;
        for (const auto& entry : filled) names.append(entry.first);
        return names;
    }
};

// Makes recording cells with a text control.
inline CellNib recordingNib() {
    return [](const QString&, QObject*) -> QWidget* { return new RecordingCell(true); };
}
