#pragma once

// The base of the detail editors that open in windows of their own: the view
// is built in code (advice area on top, a single-column table below), sized
// to its rows, and new windows are placed so that they do not cover the
// details windows already open.

#include "ui/GenericTableView.h"
#include "ui/GenericTableViewController.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>

#include <optional>

class DetailsTableViewController;

// The root view of a details controller; windows find their controller
// through it.
class DetailsRootView : public QWidget {
    Q_OBJECT
public:
    explicit DetailsRootView(DetailsTableViewController* controller);
    DetailsTableViewController* controller() const { return m_controller; }

private:
    QPointer<DetailsTableViewController> m_controller;
};

class DetailsTableViewController : public GenericTableViewController {
    Q_OBJECT
public:
    explicit DetailsTableViewController(QObject* parent = nullptr);
    ~DetailsTableViewController() override;

    // The initial size; its width is the fixed width of the view and its
    // height the largest height the view may take.
    virtual QSize contentSize() const { return {400, 800}; }
    virtual QString columnIdentifier() const { return QStringLiteral("Details"); }
    // Fits the view's height to the rows and the advice area.
    virtual void adjustViewHeight();

    // Builds the view (once); null before.
    void loadView();
    QWidget* view() const { return m_view; }
    GenericTableView* detailsTableView() const { return m_table; }

    // The x at which a new details window of width `width` opens on the
    // screen, 80, 480, 880 … points from the visible frame's left edge,
    // keeping 400 points from every visible details window on that screen;
    // none when no place is free.
    static std::optional<int> freeWindowOriginX(QScreen* screen, int width);
    // The same rule over the visible frame and the origins of the details
    // windows on that screen.
    static std::optional<int> freeWindowOriginX(const QRect& visibleFrame,
                                                const QList<QPoint>& detailsWindowOrigins,
                                                int width);
    // The y that centres a view of the height in the visible frame.
    static int centeredWindowOriginY(const QRect& visibleFrame, int viewHeight);

private:
    QPointer<DetailsRootView> m_view;
    QPointer<GenericTableView> m_table;
};

// The base of the multi-column record lists: cells are chosen by column.
class RecordTableViewController : public GenericTableViewController {
    Q_OBJECT
public:
    explicit RecordTableViewController(QObject* parent = nullptr);

    // The cell identifier (a kind's code) for a column; none in the base.
    virtual std::optional<QString> cellViewIdentifier(const QString& columnIdentifier) const;

    GenericTableViewCell* makeCellView(TableView* tableView, const GenericTableItem& item,
                                       const std::optional<QString>& tableColumn) override;
};
