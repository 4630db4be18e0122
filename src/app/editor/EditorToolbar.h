#pragma once

// The editor window's toolbar ("CustodyEventViewController.Toolbar"): Delete
// at the leading end, then a flexible space, the tools menu, Export and Save.
// A shared event gets the tools menu alone; a new event has no Delete. The
// elements are chosen once, when the window is made; afterwards only the
// enablement and the tools menu's entries follow the model.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CustodyEventViewController;
class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;

class EditorToolbar : public QObject {
    Q_OBJECT
public:
    enum class Element { delete_, separator, tools, export_, save };

    EditorToolbar(CustodyEventViewController* controller, QWidget* window);

    QToolBar* toolBar() const { return m_toolBar; }
    const QList<Element>& elements() const { return m_elements; }
    // The buttons; null when the toolbar has none of that element.
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* toolsButton() const { return m_toolsButton; }
    QToolButton* exportButton() const { return m_exportButton; }
    QPushButton* saveChangesButton() const { return m_saveButton; }
    QMenu* toolsMenu() const { return m_toolsMenu; }
    QAction* duplicateAction() const { return m_duplicate; }
    QAction* showRecurringEventAction() const { return m_showRecurringEvent; }
    QAction* addReimbursementAction() const { return m_addReimbursement; }
    // The last-modified line, or null while none is shown.
    QAction* lastModifiedAction() const;

    // Enablement of Save and Delete and the tools menu's entries.
    void update();

private:
    void setUpToolsMenu();
    void updateToolsMenu();

    QPointer<CustodyEventViewController> m_controller;
    QList<Element> m_elements;
    QToolBar* m_toolBar;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_toolsButton = nullptr;
    QToolButton* m_exportButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QAction* m_duplicate = nullptr;
    QAction* m_showRecurringEvent = nullptr;
    QAction* m_addReimbursement = nullptr;
};
