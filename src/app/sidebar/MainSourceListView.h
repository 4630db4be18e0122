#pragma once

// The sidebar as the main window places it in its left pane: the outline
// with its controller (MainSourceListViewController), loaded on
// construction. Keyboard: the arrow keys move through the rows, Space
// toggles the current row's option, Return opens the current expiring
// event (or presses "SETUP PERSONS" when it is shown). A palette change
// (accent colour, light or dark) tints the options anew.

#include "app/sidebar/MainSourceListViewController.h"

#include <QWidget>

class GenericOutlineView;

class MainSourceListView : public QWidget {
    Q_OBJECT
public:
    explicit MainSourceListView(MainSourceListServices services = {}, QWidget* parent = nullptr);
    ~MainSourceListView() override;

    MainSourceListViewController* controller() const { return m_controller; }
    GenericOutlineView* outlineView() const { return m_outlineView; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GenericOutlineView* m_outlineView;
    MainSourceListViewController* m_controller;
};
