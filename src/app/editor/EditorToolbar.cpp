#include "app/editor/EditorToolbar.h"

#include "app/editor/CustodyEventViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "ui/InterfaceHelpers.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Tagged entries are the last-modified line and its separator.
constexpr int lastModifiedTag = 1;

QIcon symbolIcon(const QString& symbolName, const QString& assetName) {
    if (QIcon::hasThemeIcon(symbolName)) {
        return QIcon::fromTheme(symbolName);
    }
    return QIcon(QPixmap::fromImage(systemSymbolImage(symbolName, assetName, QSize(32, 32))));
}

QToolButton* makeToolButton(const QIcon& icon, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

EditorToolbar::EditorToolbar(CustodyEventViewController* controller, QWidget* window)
    : QObject(window), m_controller(controller), m_toolBar(new QToolBar(window)) {
    m_toolBar->setObjectName(u"CustodyEventViewController.Toolbar"_s);
    m_toolBar->setAccessibleName(localized(u"ACCESSIBLE TOOLBAR"_s));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->toggleViewAction()->setEnabled(false);

    CustodyEventEditorModel* model = controller->model();
    const CustodyEvent& event = model->custodyEvent();
    if (event.accessLevel != RecordAccessLevel::owned) {
        m_elements = {Element::separator, Element::tools};
    } else if (!event.managedObjectID) {
        m_elements = {Element::separator, Element::tools, Element::export_, Element::save};
    } else {
        m_elements = {Element::delete_, Element::separator, Element::tools, Element::export_,
                      Element::save};
    }
    setUpToolsMenu();
    for (const Element element : m_elements) {
        switch (element) {
            case Element::delete_:
                m_deleteButton =
                    makeToolButton(symbolIcon(u"edit-delete"_s, u"EditorToolbar_Delete"_s),
                                   localized(u"DELETE"_s), m_toolBar);
                m_deleteButton->setObjectName(u"delete"_s);
                connect(m_deleteButton, &QToolButton::clicked, this, [this] {
                    if (m_controller) m_controller->handleDeleteButtonPress();
                });
                m_toolBar->addWidget(m_deleteButton);
                break;
            case Element::separator: {
                auto* space = new QWidget(m_toolBar);
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                m_toolBar->addWidget(space);
                break;
            }
            case Element::tools:
                m_toolsButton =
                    makeToolButton(symbolIcon(u"preferences-system"_s, u"EditorToolbar_Tools"_s),
                                   localized(u"TOOLS"_s), m_toolBar);
                m_toolsButton->setObjectName(u"tools"_s);
                m_toolsButton->setMenu(m_toolsMenu);
                m_toolsButton->setPopupMode(QToolButton::InstantPopup);
                m_toolBar->addWidget(m_toolsButton);
                break;
            case Element::export_:
                m_exportButton =
                    makeToolButton(symbolIcon(u"document-send"_s, u"EditorToolbar_Export"_s),
                                   localized(u"EXPORT"_s), m_toolBar);
                m_exportButton->setObjectName(u"export"_s);
                connect(m_exportButton, &QToolButton::clicked, this, [this] {
                    if (m_controller) m_controller->handleExportButtonPress(m_exportButton);
                });
                m_toolBar->addWidget(m_exportButton);
                break;
            case Element::save:
                m_saveButton = new QPushButton(localized(u"SAVE CHANGES"_s), m_toolBar);
                m_saveButton->setObjectName(u"save"_s);
                m_saveButton->setToolTip(localized(u"SAVE CHANGES TO THIS EVENT"_s));
                m_saveButton->setAccessibleName(localized(u"SAVE CHANGES"_s));
                m_saveButton->setDefault(false);
                m_saveButton->setAutoDefault(false);
                connect(m_saveButton, &QPushButton::clicked, this, [this] {
                    if (m_controller) m_controller->handleSaveChangesButtonPress();
                });
                m_toolBar->addWidget(m_saveButton);
                break;
        }
    }
    update();
}

void EditorToolbar::setUpToolsMenu() {
    CustodyEventEditorModel* model = m_controller->model();
    m_toolsMenu = new QMenu(m_toolBar);
    m_toolsMenu->setAccessibleName(localized(u"TOOLS"_s));
    m_duplicate = m_toolsMenu->addAction(localized(u"DUPLICATE"_s));
    connect(m_duplicate, &QAction::triggered, this, [this] {
        if (m_controller) m_controller->handleMenuItemDuplicateCustodyEvent();
    });
    m_showRecurringEvent = m_toolsMenu->addAction(localized(u"SHOW RECURRING EVENT"_s));
    connect(m_showRecurringEvent, &QAction::triggered, this, [this] {
        if (m_controller) m_controller->handleMenuItemShowRecurringEvent();
    });
    // Whether the entry exists is decided once, here.
    if (model->addReimbursementAvailability() != AddReimbursementAvailability::unavailable) {
        m_addReimbursement = m_toolsMenu->addAction(localized(u"ADD REIMBURSEMENT"_s));
        connect(m_addReimbursement, &QAction::triggered, this, [this] {
            if (m_controller) m_controller->handleMenuItemAddReimbursement();
        });
    }
    updateToolsMenu();
}

QAction* EditorToolbar::lastModifiedAction() const {
    for (QAction* action : m_toolsMenu->actions()) {
        if (action->data().toInt() == lastModifiedTag && !action->isSeparator()) {
            return action;
        }
    }
    return nullptr;
}

void EditorToolbar::updateToolsMenu() {
    CustodyEventEditorModel* model = m_controller->model();
    m_duplicate->setEnabled(true);
    m_showRecurringEvent->setEnabled(model->recurrenceEvent().has_value());
    if (m_addReimbursement) {
        m_addReimbursement->setEnabled(model->addReimbursementAvailability() ==
                                       AddReimbursementAvailability::enabled);
    }
    for (QAction* action : m_toolsMenu->actions()) {
        if (action->data().toInt() == lastModifiedTag) {
            m_toolsMenu->removeAction(action);
            action->deleteLater();
        }
    }
    if (const std::optional<QString> text = model->lastModifiedText()) {
        QAction* separator = m_toolsMenu->addSeparator();
        separator->setData(lastModifiedTag);
        QAction* line = m_toolsMenu->addAction(*text);
        line->setData(lastModifiedTag);
        line->setEnabled(false);
    }
}

void EditorToolbar::update() {
    if (!m_controller) {
        return;
    }
    CustodyEventEditorModel* model = m_controller->model();
    if (m_saveButton) {
        m_saveButton->setEnabled(model->canSaveChanges());
    }
    if (m_deleteButton) {
        m_deleteButton->setEnabled(model->deletionDialogStyle() > 1);
    }
    updateToolsMenu();
}
