#include "app/editor/CustodyEventViewController.h"

#include "app/editor/EditorRowWidgets.h"
#include "app/editor/EditorShareService.h"
#include "app/editor/EditorToolbar.h"

#include "app/common/ApplicationUndoGroup.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/DateFormatter.h"

#include "ui/GenericTableView.h"
#include "ui/InterfaceHelpers.h"
#include "ui/MenuModelMenu.h"
#include "ui/Pasteboard.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QUndoGroup>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using foundation::Date;
using foundation::Decimal;

namespace {

constexpr const char* kFile = "CustodyEventViewController";

foundation::DateFormatter dateFormatterFor(EditorDateStyle style) {
    foundation::DateFormatter formatter;
    if (style == EditorDateStyle::dateAndTime) {
        formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
        formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    } else {
        formatter.setDateStyle(foundation::DateFormatter::Style::mediumStyle);
        formatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    }
    formatter.setLenient(true);
    return formatter;
}

GenericTableViewCell::AlignmentStyle alignmentStyleOf(EditorRowAlignment alignment,
                                                      GenericTableViewCell::AlignmentStyle kept) {
    switch (alignment) {
        case EditorRowAlignment::unchanged:
            return kept;
        case EditorRowAlignment::regularLeadingMargin:
            return GenericTableViewCell::AlignmentStyle::regularLeadingMargin;
        case EditorRowAlignment::minimumLeadingMargin:
            return GenericTableViewCell::AlignmentStyle::minimumLeadingMargin;
        case EditorRowAlignment::centeredHorizontally:
            return GenericTableViewCell::AlignmentStyle::centeredHorizontally;
    }
    return kept;
}

// The key first, then the platform's other keys for the same command (a key
// listed twice would make the shortcut ambiguous).
QList<QKeySequence> withStandardKeys(const QKeySequence& key, QKeySequence::StandardKey standard) {
    QList<QKeySequence> keys{key};
    for (const QKeySequence& other : QKeySequence::keyBindings(standard)) {
        if (!keys.contains(other)) {
            keys.append(other);
        }
    }
    return keys;
}

// Undo and redo keys go to the window's own actions even while a text field
// has the focus: the rows keep no undo of their own, the editor's stack is
// the one history.
class UndoKeysFilter : public QObject {
public:
    explicit UndoKeysFilter(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_window && isUndoKey(*key)) {
                // Not accepted: the window's shortcut runs.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isUndoKey(const QKeyEvent& key) {
        const QKeySequence pressed(key.keyCombination());
        return undoKeySequences().contains(pressed) || redoKeySequences().contains(pressed);
    }

    QWidget* m_window;
};

}  // namespace

// MARK: - Window

CustodyEventWindow::CustodyEventWindow(CustodyEventViewController* controller, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_controller(controller) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"CustodyEventWindow"_s);
    controller->setParent(this);
}

CustodyEventWindow::~CustodyEventWindow() {
    if (m_controller) {
        m_controller->windowWillClose();
    }
}

bool CustodyEventWindow::mayCloseWithMainWindow() {
    if (!m_controller || m_controller->m_closed) {
        return true;
    }
    CustodyEventEditorModel* model = m_controller->model();
    if (!model->needsCloseQuestion()) {
        return true;
    }
    // The main window waits for the answer; the alert stays abortable (a
    // removal elsewhere ends it and the editor closes).
    bool discard = false;
    m_controller->presentUnsavedChangesAlert([&discard](bool answer) { discard = answer; });
    if (QMessageBox* alert = m_controller->managedModalAlert()) {
        alert->exec();
    }
    return discard || !m_controller || m_controller->m_closed;
}

void CustodyEventWindow::closeWithMainWindow() {
    if (m_controller) {
        m_controller->closeProgrammatically();
    } else {
        close();
    }
}

void CustodyEventWindow::closeEvent(QCloseEvent* event) {
    if (!m_controller || m_controller->m_closeConfirmed || m_controller->windowShouldClose()) {
        if (m_controller) {
            m_controller->windowWillClose();
        }
        event->accept();
        return;
    }
    event->ignore();
}

void CustodyEventWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_controller) {
        QUndoGroup* group = m_controller->m_services.undoGroup;
        group->setActiveStack(m_controller->model()->undoStack());
    }
    QMainWindow::changeEvent(event);
}

// MARK: - Creating and presenting

CustodyEventViewController::CustodyEventViewController(
    std::unique_ptr<CustodyEventEditorModel> model, CustodyEventEditorServices services,
    int defaultHeight)
    : m_model(std::move(model)), m_services(std::move(services)), m_defaultHeight(defaultHeight) {
    if (!m_services.undoGroup) {
        m_services.undoGroup = &applicationUndoGroup();
    }
    connectModel();
}

CustodyEventViewController::~CustodyEventViewController() {
    if (m_model) {
        if (m_services.undoGroup) {
            m_services.undoGroup->removeStack(m_model->undoStack());
        }
        if (!m_closed) {
            m_closed = true;
            m_model->windowWillClose();
        }
    }
    if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this)) {
        panel->endControl();
    }
}

QList<CustodyEventViewController*> CustodyEventViewController::openEditors() {
    QList<CustodyEventViewController*> editors;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* editorWindow = qobject_cast<CustodyEventWindow*>(window);
        if (editorWindow && editorWindow->controller() && !editorWindow->controller()->m_closed) {
            editors.append(editorWindow->controller());
        }
    }
    return editors;
}

bool CustodyEventViewController::beginPresentingInWindow(
    const CustodyEvent& event, QWidget* parent, const QList<StartupOption>& options,
    const CustodyEventEditorServices& services) {
    const QList<CustodyEventViewController*> editors = openEditors();
    for (CustodyEventViewController* editor : editors) {
        if (editor->model()->custodyEvent().identifier != event.identifier) {
            continue;
        }
        CustodyEventWindow* window = editor->window();
        if (!window) {
            printLine(u"Error in CustodyEventViewController.beginPresentingInWindow: No window"_s);
            return false;
        }
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    }
    CustodyEventWindow* window = newWindow(event, parent, options, services);
    if (!window) {
        printLine(u"Error in CustodyEventViewController.beginPresentingInWindow: No window"_s);
        return false;
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->controller()->applyStartupOptions();
    return true;
}

CustodyEventWindow* CustodyEventViewController::newWindow(
    const CustodyEvent& event, QWidget* parent, const QList<StartupOption>& options,
    const CustodyEventEditorServices& services) {
    QScreen* screen = parent && parent->window() ? parent->window()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        printLine(u"Error in CustodyEventViewController.newWindow: No screen"_s);
        return nullptr;
    }
    std::unique_ptr<CustodyEventEditorModel> model =
        CustodyEventEditorModel::create(event, options, services.model);
    if (!model) {
        printLine(u"Error in CustodyEventViewController.newWindow: No viewController"_s);
        return nullptr;
    }
    const QRect visible = screen->availableGeometry();
    const int defaultHeight = static_cast<int>(visible.height() * 0.8);
    auto* controller = new CustodyEventViewController(std::move(model), services, defaultHeight);
    QWidget* mainWindow = services.mainWindow ? services.mainWindow() : nullptr;
    controller->buildWindow(mainWindow);
    CustodyEventWindow* window = controller->window();
    // Placed before it shows; Wayland places windows itself.
    if (const std::optional<int> x = DetailsTableViewController::freeWindowOriginX(
            screen, controller->contentSize().width())) {
        window->move(*x,
                     DetailsTableViewController::centeredWindowOriginY(visible, window->height()));
    }
    return window;
}

void CustodyEventViewController::buildWindow(QWidget* mainWindow) {
    // A top-level window transient for the main window: it stays above the
    // main window, not above other programs.
    m_window = new CustodyEventWindow(this, mainWindow);
    m_window->setWindowTitle(m_model->windowTitle());
    m_window->setAccessibleName(localized(u"ACCESSIBLE EVENT EDITOR"_s));

    m_model->load();
    loadView();
    registerCellViews({CellViewIdentifier::textComboBox, CellViewIdentifier::dateComboBox,
                       CellViewIdentifier::amountComboBox, CellViewIdentifier::value,
                       CellViewIdentifier::textView, CellViewIdentifier::popUpButton,
                       CellViewIdentifier::durationPicker, CellViewIdentifier::checkbox,
                       CellViewIdentifier::blobItem, CellViewIdentifier::separatorSwitch,
                       CellViewIdentifier::separatorSegmentedControl, CellViewIdentifier::footnote,
                       CellViewIdentifier::urlTextView});
    // The editor's action rows are segmented controls (status, factors, the
    // add rows).
    if (TableView* table = tableView()) {
        table->registerNib(
            [](const QString&, QObject*) -> QWidget* { return new SegmentedControlTableViewCell; },
            rawValue(CellViewIdentifier::action));
        table->registerNib([](const QString&,
                              QObject*) -> QWidget* { return new EditorLocationTableViewCell; },
                           rawValue(CellViewIdentifier::editorLocation));
    }
    viewDidLoad();
    reloadContent(false);
    adjustViewHeight();
    view()->setFixedWidth(contentSize().width());
    m_window->setCentralWidget(view());

    m_toolbar = new EditorToolbar(this, m_window);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar->toolBar());
    m_window->setUnifiedTitleAndToolBarOnMac(true);

    // Undo and redo in the window, named after the step.
    m_services.undoGroup->addStack(m_model->undoStack());
    QUndoStack* stack = m_model->undoStack();
    m_undoAction = new QAction(m_window);
    m_undoAction->setObjectName(u"undo"_s);
    m_undoAction->setShortcuts(undoKeySequences());
    m_redoAction = new QAction(m_window);
    m_redoAction->setObjectName(u"redo"_s);
    m_redoAction->setShortcuts(redoKeySequences());
    auto updateUndoActions = [this, stack] {
        if (!m_undoAction || !m_redoAction) {
            return;
        }
        m_undoAction->setEnabled(stack->canUndo());
        m_undoAction->setText(
            stack->undoText().isEmpty()
                ? localized(u"UNDO"_s)
                : localized(u"UNDO [ACTION]"_s, {{u"[ACTION]"_s, stack->undoText()}}));
        m_redoAction->setEnabled(stack->canRedo());
        m_redoAction->setText(
            stack->redoText().isEmpty()
                ? localized(u"REDO"_s)
                : localized(u"REDO [ACTION]"_s, {{u"[ACTION]"_s, stack->redoText()}}));
    };
    connect(stack, &QUndoStack::indexChanged, this, updateUndoActions);
    connect(stack, &QUndoStack::cleanChanged, this, updateUndoActions);
    updateUndoActions();
    connect(m_undoAction, &QAction::triggered, this, [this, stack] {
        // Typing not yet committed becomes the step that is undone.
        endEditing();
        if (stack->canUndo()) {
            stack->undo();
        }
    });
    connect(m_redoAction, &QAction::triggered, this, [this, stack] {
        endEditing();
        if (stack->canRedo()) {
            stack->redo();
        }
    });
    m_saveAction = new QAction(localized(u"SAVE CHANGES"_s), m_window);
    m_saveAction->setObjectName(u"saveShortcut"_s);
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_saveAction, &QAction::triggered, this, [this] {
        QPushButton* save = m_toolbar ? m_toolbar->saveChangesButton() : nullptr;
        if (save && save->isEnabled()) {
            save->click();
        }
    });
    m_closeAction = new QAction(localized(u"CLOSE"_s), m_window);
    m_closeAction->setObjectName(u"closeShortcut"_s);
    m_closeAction->setShortcuts(
        withStandardKeys(QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence::Close));
    connect(m_closeAction, &QAction::triggered, this, [this] {
        if (m_window) m_window->close();
    });
    for (QAction* action : {m_undoAction, m_redoAction, m_saveAction, m_closeAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_window->addAction(action);
    }
    qApp->installEventFilter(new UndoKeysFilter(m_window));
    m_window->resize(contentSize().width(),
                     view()->height() + m_toolbar->toolBar()->sizeHint().height());
}

void CustodyEventViewController::applyStartupOptions() {
    if (!m_model->startupOptions().contains(StartupOption::focusOnRepeatUntilDate)) {
        return;
    }
    TableView* table = tableView();
    auto rowOf = [this](EditorItemIdentifier identifier) -> int {
        for (size_t row = 0; row < contentArray.size(); ++row) {
            if (contentArray[row]->itemIdentifier == rawValue(identifier)) {
                return static_cast<int>(row);
            }
        }
        return -1;
    };
    if (const int row = rowOf(EditorItemIdentifier::recurrenceRepeatUntilDate); row >= 0) {
        table->scrollRowToVisible(row);
        if (auto* cell = qobject_cast<DateComboBoxTableViewCell*>(table->existingView(row, 0))) {
            cell->valueComboBox->setFocus(Qt::OtherFocusReason);
        } else {
            LOG_ERROR_IN(kFile, u"No DateComboBoxTableViewCell"_s, u"viewDidAppear()"_s);
        }
    } else if (const int readonly = rowOf(EditorItemIdentifier::recurrenceRepeatUntilDateReadonly);
               readonly >= 0) {
        table->scrollRowToVisible(readonly);
    } else {
        LOG_ERROR_IN(kFile, u"No recurrence repeat until row"_s, u"viewDidAppear()"_s);
    }
}

// MARK: - Following the model

void CustodyEventViewController::connectModel() {
    CustodyEventEditorModel* model = m_model.get();
    connect(model, &CustodyEventEditorModel::refreshRequested, this,
            &CustodyEventViewController::applyRefresh);
    connect(model, &CustodyEventEditorModel::buttonsChanged, this,
            &CustodyEventViewController::updateButtons);
    connect(model, &CustodyEventEditorModel::windowTitleChanged, this,
            [this](const QString& title) {
                if (m_window) m_window->setWindowTitle(title);
            });
    connect(model, &CustodyEventEditorModel::closeRequested, this,
            &CustodyEventViewController::closeProgrammatically);
    connect(model, &CustodyEventEditorModel::endEditingRequested, this,
            &CustodyEventViewController::endEditing);
    connect(model, &CustodyEventEditorModel::dismissModalsRequested, this,
            &CustodyEventViewController::dismissManagedModals);
    connect(model, &CustodyEventEditorModel::scrollToRowRequested, this,
            [this](const QString& identifier) {
                for (size_t row = 0; row < contentArray.size(); ++row) {
                    if (contentArray[row]->itemIdentifier == identifier) {
                        if (TableView* table = tableView()) {
                            table->scrollRowToVisible(static_cast<int>(row));
                        }
                        return;
                    }
                }
                LOG_ERROR_IN(kFile, u"No item index"_s,
                             u"scrollRowToVisible(withItemIdentifier:)"_s);
            });
    connect(model, &CustodyEventEditorModel::saveFailed, this,
            &CustodyEventViewController::presentSaveFailedAlert);
    connect(model, &CustodyEventEditorModel::attachmentsRefused, this,
            &CustodyEventViewController::presentAttachmentsRefusedAlert);
    connect(model, &CustodyEventEditorModel::chooseAttachmentFilesRequested, this,
            &CustodyEventViewController::chooseAttachmentFiles);
    connect(model, &CustodyEventEditorModel::pasteAttachmentsRequested, this,
            &CustodyEventViewController::pasteAttachments);
}

void CustodyEventViewController::applyRefresh(const EditorRefreshMode& mode) {
    if (m_closed || !view()) {
        return;
    }
    switch (mode.kind) {
        case EditorRefreshMode::Kind::none:
            return;
        case EditorRefreshMode::Kind::reloadContent:
            // An undone or redone step usually changes values only: the
            // rows then keep their views and are filled again.
            if (m_model->isUndoingOrRedoing()) {
                reloadContentKeepingRowViews(false);
            } else {
                reloadContent(false);
            }
            // What the focused row held went with it.
            if (m_model->pendingInput()) {
                m_model->setPendingInput(std::nullopt);
            }
            return;
        case EditorRefreshMode::Kind::reconfigureAll:
            refreshContent(RefreshMode::reconfigureAllItems());
            return;
        case EditorRefreshMode::Kind::reconfigure:
            refreshContent(RefreshMode::reconfigureItems(mode.identifiers));
            return;
        case EditorRefreshMode::Kind::reconfigureAllExcept:
            refreshContent(RefreshMode::reconfigureAllItemsExcept(mode.identifiers));
            return;
    }
}

void CustodyEventViewController::updateButtons() {
    if (m_toolbar && !m_closed) {
        m_toolbar->update();
    }
}

bool CustodyEventViewController::ignoresCommits() const {
    return m_closed || isResettingContent > 0 || m_model->isResettingContent() > 0 ||
           m_model->isUndoingOrRedoing();
}

void CustodyEventViewController::endEditing() {
    if (TableView* table = tableView()) {
        table->makeFirstResponderNone();
    }
}

GenericTableViewCell* CustodyEventViewController::firstResponderCell() const {
    TableView* table = tableView();
    if (!table) {
        return nullptr;
    }
    QWidget* focused = table->firstResponder();
    if (!focused) {
        return nullptr;
    }
    const int row = table->rowForView(focused);
    if (row < 0) {
        return nullptr;
    }
    auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0));
    if (!cell) {
        LOG_ERROR_IN(kFile, u"No cell"_s, u"firstResponderCell()"_s);
    }
    return cell;
}

const GenericTableItem* CustodyEventViewController::itemOf(const GenericTableViewCell* cell) const {
    if (!cell || !cell->madeForRow) {
        return nullptr;
    }
    const int row = *cell->madeForRow;
    if (row < 0 || row >= static_cast<int>(contentArray.size())) {
        return nullptr;
    }
    return contentArray[static_cast<size_t>(row)].get();
}

std::optional<EditorItemIdentifier> CustodyEventViewController::identifierOf(
    const GenericTableViewCell* cell, const QString& function) const {
    const std::optional<EditorItemIdentifier> identifier =
        cell && cell->itemIdentifier ? editorItemIdentifier(*cell->itemIdentifier) : std::nullopt;
    if (!identifier) {
        LOG_ERROR_IN(kFile, u"No itemIdentifier"_s, function);
    }
    return identifier;
}

QString CustodyEventViewController::commitCellText(
    const GenericTableViewCell* cell, EditorItemIdentifier row, const QString& text,
    const QString& function, QString (CustodyEventEditorModel::*commit)(const QString&)) {
    const std::optional<EditorItemIdentifier> identifier = identifierOf(cell, function);
    if (!identifier || ignoresCommits()) {
        return text;
    }
    if (*identifier != row) {
        LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier: "_s + rawValue(*identifier), function);
        return text;
    }
    return (m_model.get()->*commit)(text);
}

void CustodyEventViewController::reportPendingInput(EditorItemIdentifier identifier,
                                                    const QVariant& value, bool invalid) {
    if (ignoresCommits()) {
        return;
    }
    m_model->setPendingInput(EditorPendingInput{identifier, value, invalid});
    if (identifier == EditorItemIdentifier::urlText) {
        // "OPEN LINK" follows the link being typed.
        reconfigureCells({rawValue(EditorItemIdentifier::urlTextSeparator)});
    }
}

// MARK: - Rows

namespace {

// The height a row needs in this window, in points: headings with a title
// show it, attachments show their preview, the link shows two lines.
std::optional<double> rowHeight(const GenericTableItem& item) {
    const bool titled = item.title && !item.title->isEmpty();
    const bool subtitled = item.subtitle && !item.subtitle->trimmed().isEmpty();
    switch (item.cellViewIdentifier) {
        case CellViewIdentifier::separatorSwitch:
        case CellViewIdentifier::separatorSegmentedControl: {
            if (item.itemIdentifier == rawValue(EditorItemIdentifier::titleReadonly)) {
                return 48;
            }
            double height = titled ? 30 : 12;
            if (subtitled) {
                // About 45 characters a line at the window's width.
                const qsizetype lines = std::min<qsizetype>(
                    40, item.subtitle->count(u'\n') + 1 + item.subtitle->size() / 45);
                height += 4 + 17.0 * static_cast<double>(lines);
            }
            return height;
        }
        case CellViewIdentifier::textComboBox:
        case CellViewIdentifier::dateComboBox:
        case CellViewIdentifier::amountComboBox:
        case CellViewIdentifier::popUpButton:
        case CellViewIdentifier::durationPicker:
            return 26;
        case CellViewIdentifier::action:
            return 30;
        case CellViewIdentifier::checkbox:
        case CellViewIdentifier::value:
            return 22;
        case CellViewIdentifier::footnote:
            return 36;
        case CellViewIdentifier::editorLocation:
            return 26;
        case CellViewIdentifier::urlTextView:
            return 46;
        case CellViewIdentifier::blobItem: {
            const BlobItem blob = item.context.value<BlobItem>();
            constexpr double width = 320;
            if (blob.purpose == BlobItem::Purpose::document) {
                return std::round(width * 1.414) + 8;
            }
            QBuffer buffer;
            buffer.setData(blob.data);
            const QSize size = QImageReader(&buffer).size();
            if (!size.isValid() || size.width() <= 0) {
                return 60;
            }
            return std::min(480.0, std::round(width * size.height() / size.width())) + 8;
        }
        default:
            return item.height;
    }
}

// The class of the cell a row is shown in; none for the rows that take any
// cell (headings, footnotes, amounts, which ask for their own set-up).
const QMetaObject* cellClassOf(EditorItemIdentifier identifier) {
    using I = EditorItemIdentifier;
    switch (identifier) {
        case I::caregiverReadonly:
        case I::beneficiariesReadonly:
        case I::plannedDateFromReadonly:
        case I::plannedDateToReadonly:
        case I::dateFromReadonly:
        case I::dateToReadonly:
        case I::plannedDurationReadonly:
        case I::durationReadonly:
        case I::plannedAmountReadonly:
        case I::amountReadonly:
        case I::alertRuleReadonly:
        case I::recurrenceFrequencyReadonly:
        case I::recurrenceRepeatUntilDateReadonly:
        case I::deviationReasonReadonly:
        case I::bestInterestTagReadonly:
            return &ValueTableViewCell::staticMetaObject;
        case I::caregiver:
        case I::beneficiary:
        case I::addBeneficiary:
        case I::alertRule:
        case I::defaultAlertRule:
        case I::recurrenceUnit:
        case I::recurrenceStep:
        case I::recurrenceFirstWeekday:
            return &PopUpButtonTableViewCell::staticMetaObject;
        case I::title:
            return &TextComboBoxTableViewCell::staticMetaObject;
        case I::plannedDateFrom:
        case I::plannedDateTo:
        case I::dateFrom:
        case I::dateTo:
        case I::recurrenceRepeatUntilDate:
            return &DateComboBoxTableViewCell::staticMetaObject;
        case I::plannedDuration:
        case I::duration:
            return &DurationPickerTableViewCell::staticMetaObject;
        case I::scheduled:
        case I::recurrenceWeekOfMonth:
        case I::deviationReason:
            return &ButtonTableViewCell::staticMetaObject;
        case I::status:
        case I::bestInterestTags:
        case I::addImage:
        case I::addDocument:
            return &SegmentedControlTableViewCell::staticMetaObject;
        case I::titleReadonly:
        case I::notesReadonly:
            return &SeparatorSwitchTableViewCell::staticMetaObject;
        case I::urlTextSeparator:
        case I::urlTextReadonly:
            return &SeparatorSegmentedControlTableViewCell::staticMetaObject;
        case I::notes:
            return &TextViewTableViewCell::staticMetaObject;
        case I::urlText:
            return &URLTextViewTableViewCell::staticMetaObject;
        case I::blobItem:
            return &BlobItemTableViewCell::staticMetaObject;
        case I::location:
            return &EditorLocationTableViewCell::staticMetaObject;
        case I::separator:
        case I::footnote:
        case I::notesSeparator:
        case I::plannedAmount:
        case I::amount:
            break;
    }
    return nullptr;
}

}  // namespace

std::vector<GenericTableItemPtr> CustodyEventViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items = m_model->newTableItems();
    for (const GenericTableItemPtr& item : items) {
        if (!item->height) {
            item->height = rowHeight(*item);
        }
    }
    return items;
}

std::vector<AdviceItem> CustodyEventViewController::newAdviceItems() {
    std::vector<AdviceItem> items;
    for (const EditorAdvice& advice : m_model->newAdviceItems()) {
        items.push_back(AdviceItem::make(advice.style == EditorAdvice::Style::critical
                                             ? AdviceItemStyle::critical
                                             : AdviceItemStyle::informative,
                                         advice.title));
    }
    return items;
}

void CustodyEventViewController::configureCell(GenericTableViewCell* cell,
                                               const GenericTableItem& item) {
    const std::optional<EditorItemIdentifier> identifier =
        item.itemIdentifier ? editorItemIdentifier(*item.itemIdentifier) : std::nullopt;
    if (identifier) {
        const QMetaObject* expected = cellClassOf(*identifier);
        if (!cell || (expected && !cell->metaObject()->inherits(expected))) {
            LOG_ERROR_IN(kFile, u"Unsupported cell class"_s, u"configureCell(_:withItem:)"_s);
            return;
        }
    }
    const EditorRowPresentation row = m_model->present(item);
    if (!row.configured) {
        return;
    }
    using editorrows::accessibleNameFor;
    const QString itemTitle = item.title.value_or(QString());
    if (auto* location = qobject_cast<EditorLocationTableViewCell*>(cell)) {
        configureLocationCell(location, row);
        return;
    }

    if (auto* title = qobject_cast<TextComboBoxTableViewCell*>(cell)) {
        title->inputText = row.value.value_or(QString());
        title->proposedTexts = row.proposedTexts;
        title->isEnabled = row.enabled;
        title->valueComboBox->setAccessibleName(
            accessibleNameFor(item.title, localized(u"TITLE"_s)));
        return;
    }
    if (auto* date = qobject_cast<DateComboBoxTableViewCell*>(cell)) {
        date->dateFormatter = dateFormatterFor(row.dateStyle);
        if (row.date) {
            date->inputDate = *row.date;
        }
        date->proposedDates = QList<Date>(row.proposedDates.begin(), row.proposedDates.end());
        date->isEnabled = row.enabled;
        date->invalidInput = false;
        date->valueComboBox->setAccessibleName(
            accessibleNameFor(item.title, localized(u"ACCESSIBLE DATE"_s)));
        return;
    }
    if (auto* amount = qobject_cast<AmountComboBoxTableViewCell*>(cell)) {
        amount->valueComboBox->setAccessibleName(
            accessibleNameFor(item.title, localized(u"AMOUNT"_s)));
        return;
    }
    if (auto* popUp = qobject_cast<PopUpButtonTableViewCell*>(cell)) {
        if (!row.menu) {
            return;
        }
        popUp->labelTextField->setText(row.label.value_or(QString()));
        popUp->labelTextField->setHidden(popUp->labelTextField->text().isEmpty());
        editorrows::bindPopUp(popUp->valuePopUpButton, *row.menu, row.selectedIndex);
        popUp->valuePopUpButton->setEnabled(row.enabled);
        popUp->valuePopUpButton->setAccessibleName(
            accessibleNameFor(row.label, localized(u"ACCESSIBLE CHOICE"_s)));
        popUp->labelTextField->setAccessibleName(popUp->labelTextField->text());
        return;
    }
    if (auto* duration = qobject_cast<DurationPickerTableViewCell*>(cell)) {
        duration->duration = row.duration;
        duration->isEnabled = row.enabled;
        return;
    }
    if (auto* button = qobject_cast<ButtonTableViewCell*>(cell)) {
        if (QAbstractButton* box = button->genericButton) {
            box->setText(row.checkboxTitle.value_or(QString()));
            box->setChecked(row.checked.value_or(false));
            box->setEnabled(row.enabled);
        }
        return;
    }
    if (auto* segmented = qobject_cast<SegmentedControlTableViewCell*>(cell)) {
        SegmentedControl* control = segmented->segmentedControl;
        segmented->alignmentStyle = alignmentStyleOf(row.alignment, segmented->alignmentStyle);
        disconnect(control, &SegmentedControl::selectedSegmentChanged, this, nullptr);
        control->setSegments(row.segmentLabels);
        control->setAccessibleName(row.identifier == EditorItemIdentifier::status
                                       ? localized(u"STATUS"_s)
                                       : row.segmentLabels.value(0));
        switch (row.identifier) {
            case EditorItemIdentifier::status: {
                if (row.selectedSegment) {
                    control->setSelectedSegment(*row.selectedSegment);
                }
                const GenericTableItem rowItem = item;
                connect(control, &SegmentedControl::selectedSegmentChanged, this,
                        [this, rowItem](int segment) {
                            if (!ignoresCommits()) {
                                m_model->commit(rowItem, segment);
                            }
                        });
                break;
            }
            case EditorItemIdentifier::bestInterestTags: {
                auto* picker = new BestInterestTagPickerMenu(
                    row.selectedTags, row.menuItemsEnabled,
                    BestInterestTagPickerMenu::PickerStyle::selectFew);
                picker->setPickerDelegate(this);
                editorrows::attachSegmentMenu(control, 0, picker);
                break;
            }
            case EditorItemIdentifier::addImage:
            case EditorItemIdentifier::addDocument: {
                if (!row.menu) {
                    break;
                }
                QMenu* menu = makeMenu(*row.menu);
                const bool photos = row.identifier == EditorItemIdentifier::addImage;
                // "PASTE FROM CLIPBOARD" only while the clipboard holds something to paste.
                connect(menu, &QMenu::aboutToShow, menu, [menu, photos] {
                    const QList<QAction*> actions = menu->actions();
                    if (actions.size() < 2) {
                        return;
                    }
                    const QMimeData* contents = QApplication::clipboard()->mimeData();
                    actions[1]->setEnabled(photos ? pasteboard::canReadImages(contents)
                                                  : pasteboard::canReadPDFDocuments(contents));
                });
                editorrows::attachSegmentMenu(control, 0, menu);
                break;
            }
            default:
                break;
        }
        control->setEnabled(row.segmentsEnabled);
        return;
    }
    if (auto* separator = qobject_cast<SeparatorSegmentedControlTableViewCell*>(cell)) {
        SegmentedControl* control = separator->segmentedControl;
        disconnect(control, &SegmentedControl::selectedSegmentChanged, this, nullptr);
        control->setSegments(row.segmentLabels);
        editorrows::makeMomentary(control);
        control->setAccessibleName(row.segmentLabels.value(0));
        control->setHidden(row.segmentLabels.isEmpty());
        control->setEnabled(row.segmentsEnabled);
        connect(control, &SegmentedControl::selectedSegmentChanged, this, [this](int) {
            endEditing();
            m_model->openCurrentlyEditedURL();
        });
        separator->titleSwitchStackView->setHidden(separator->titleTextField->isHidden() &&
                                                   control->isHidden());
        if (row.subtitle && row.showsAsLink) {
            QLabel* subtitle = separator->subtitleTextField;
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setText(*row.subtitle);
            subtitle->setHidden(row.subtitle->isEmpty());
            QFont font = subtitle->font();
            font.setUnderline(true);
            subtitle->setFont(font);
            QPalette palette = subtitle->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
            subtitle->setPalette(palette);
            subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
            subtitle->setAccessibleName(*row.subtitle);
        }
        return;
    }
    if (auto* separator = qobject_cast<SeparatorSwitchTableViewCell*>(cell)) {
        if (row.identifier == EditorItemIdentifier::titleReadonly) {
            separator->titleTextField->setText(row.value.value_or(QString()));
            separator->titleTextField->setHidden(false);
            separator->titleSwitchStackView->setHidden(false);
            editorrows::applyTitleLook(separator->titleTextField, row);
            separator->titleTextField->setAccessibleName(row.value.value_or(QString()));
        } else if (row.identifier == EditorItemIdentifier::notesReadonly && row.subtitle) {
            QLabel* subtitle = separator->subtitleTextField;
            subtitle->setText(*row.subtitle);
            subtitle->setHidden(row.subtitle->isEmpty());
            subtitle->setForegroundRole(QPalette::WindowText);
            subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
            subtitle->setAccessibleName(localized(u"NOTES"_s));
        }
        return;
    }
    if (auto* notes = qobject_cast<TextViewTableViewCell*>(cell)) {
        notes->setInputText(row.value.value_or(QString()));
        notes->valueTextView->setReadOnly(!row.enabled);
        notes->valueTextView->setAccessibleName(localized(u"NOTES"_s));
        return;
    }
    if (auto* link = qobject_cast<URLTextViewTableViewCell*>(cell)) {
        link->setInputText(row.value.value_or(QString()));
        link->valueTextView->setReadOnly(!row.enabled);
        link->valueTextView->setAccessibleName(localized(u"URL"_s));
        return;
    }
    if (auto* blob = qobject_cast<BlobItemTableViewCell*>(cell)) {
        blob->blobItem = row.blobItem;
        blob->prefferedPreviewImageWidth = row.preferredPreviewImageWidth;
        blob->isEnabled = row.enabled;
        if (row.blobItem) {
            const QString name = row.blobItem->title.isEmpty()
                                     ? localized(row.blobItem->purpose == BlobItem::Purpose::image
                                                     ? u"PHOTO"_s
                                                     : u"PDF DOCUMENT"_s)
                                     : row.blobItem->title;
            blob->previewImageView->setAccessibleName(name);
        }
        return;
    }
    if (auto* value = qobject_cast<ValueTableViewCell*>(cell)) {
        value->labelTextField->setText(row.label.value_or(QString()));
        value->valueTextField->setText(row.value.value_or(QString()));
        value->alignmentStyle = alignmentStyleOf(row.alignment, value->alignmentStyle);
        editorrows::applyAlertLook(value->valueTextField, row.alertStyle);
        return;
    }
    Q_UNUSED(itemTitle);
}

// MARK: - Cell delegates

void CustodyEventViewController::textComboBoxTableViewCellDidChangeText(TextComboBoxTableViewCell*,
                                                                        const QString& text) {
    reportPendingInput(EditorItemIdentifier::title, text, false);
}

QString CustodyEventViewController::textComboBoxTableViewCellCommitTextChange(
    TextComboBoxTableViewCell* cell, const QString& text) {
    return commitCellText(cell, EditorItemIdentifier::title, text,
                          u"textComboBoxTableViewCell(_:commitTextChange:)"_s,
                          &CustodyEventEditorModel::commitTitle);
}

void CustodyEventViewController::dateComboBoxTableViewCellDidChangeDate(
    DateComboBoxTableViewCell* cell, Date date) {
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"dateComboBoxTableViewCell(_:didChangeDate:)"_s);
    if (!identifier) {
        return;
    }
    reportPendingInput(*identifier, QVariant::fromValue(date), cell->invalidInput);
}

Date CustodyEventViewController::dateComboBoxTableViewCellCommitDateChange(
    DateComboBoxTableViewCell* cell, Date date) {
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"dateComboBoxTableViewCell(_:commitDateChange:)"_s);
    if (!identifier || ignoresCommits()) {
        return date;
    }
    return m_model->commitDate(*identifier, date);
}

AmountInputCellConfiguration CustodyEventViewController::amountComboBoxTableViewCellConfiguration(
    AmountComboBoxTableViewCell* cell) {
    AmountInputCellConfiguration configuration;
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"amountComboBoxTableViewCellConfiguration(_:)"_s);
    if (!identifier) {
        return configuration;
    }
    const EditorAmountConfiguration model = m_model->amountConfiguration(*identifier);
    configuration.inputAmount = model.inputAmount;
    configuration.proposedAmounts =
        QList<Decimal>(model.proposedAmounts.begin(), model.proposedAmounts.end());
    configuration.isEnabled = model.isEnabled;
    configuration.minAmount = model.minAmount;
    configuration.maxAmount = model.maxAmount;
    return configuration;
}

Decimal CustodyEventViewController::amountComboBoxTableViewCell(AmountComboBoxTableViewCell* cell,
                                                                const Decimal& amount) {
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"amountComboBoxTableViewCell(_:commitAmountChange:)"_s);
    if (!identifier || ignoresCommits()) {
        return amount;
    }
    return m_model->commitAmount(*identifier, amount);
}

void CustodyEventViewController::amountComboBoxTableViewCellDidChangeAmount(
    AmountComboBoxTableViewCell* cell) {
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"amountComboBoxTableViewCell(_:didChangeAmount:)"_s);
    if (!identifier) {
        return;
    }
    reportPendingInput(*identifier, QVariant::fromValue(cell->configuration.inputAmount),
                       cell->invalidInput);
}

double CustodyEventViewController::durationPickerTableViewCell(DurationPickerTableViewCell* cell,
                                                               double duration) {
    const std::optional<EditorItemIdentifier> identifier =
        identifierOf(cell, u"durationPickerTableViewCell(_:commitDurationChange:)"_s);
    if (!identifier || ignoresCommits()) {
        return duration;
    }
    return m_model->commitDuration(*identifier, duration);
}

Qt::CheckState CustodyEventViewController::buttonTableViewCell(ButtonTableViewCell* cell,
                                                               Qt::CheckState state) {
    if (!cell || ignoresCommits()) {
        return state;
    }
    const int shown = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? -1 : 0;
    const int answer = m_model->commitCheckbox(cell->itemIdentifier, itemOf(cell), shown);
    return answer == 1 ? Qt::Checked : answer == -1 ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CustodyEventViewController::textViewTableViewCellDidChangeText(TextViewTableViewCell*,
                                                                    const QString& text) {
    reportPendingInput(EditorItemIdentifier::notes, text, false);
}

QString CustodyEventViewController::textViewTableViewCellCommitTextChange(
    TextViewTableViewCell* cell, const QString& text) {
    return commitCellText(cell, EditorItemIdentifier::notes, text,
                          u"textViewTableViewCell(_:commitTextChange:)"_s,
                          &CustodyEventEditorModel::commitNotes);
}

void CustodyEventViewController::urlTextViewTableViewCellDidChangeURLText(URLTextViewTableViewCell*,
                                                                          const QString& text) {
    reportPendingInput(EditorItemIdentifier::urlText, text, false);
}

QString CustodyEventViewController::urlTextViewTableViewCellCommitURLTextChange(
    URLTextViewTableViewCell* cell, const QString& text) {
    return commitCellText(cell, EditorItemIdentifier::urlText, text,
                          u"urlTextViewTableViewCell(_:commitURLTextChange:)"_s,
                          &CustodyEventEditorModel::commitURLText);
}

void CustodyEventViewController::blobItemTableViewCellCommitOpen(BlobItemTableViewCell*,
                                                                 const BlobItem& item) {
    presentBlobItemPreviewPanel(item);
}

void CustodyEventViewController::blobItemTableViewCellCommitRemove(BlobItemTableViewCell*,
                                                                   const BlobItem& item) {
    if (ignoresCommits()) {
        return;
    }
    m_model->removeBlobItem(item);
}

void CustodyEventViewController::bestInterestTagPickerMenu(
    BestInterestTagPickerMenu* picker, const std::vector<BestInterestTag>& selectedTags) {
    if (ignoresCommits()) {
        return;
    }
    m_model->commitBestInterestTags(selectedTags);
    // The picker stays open; its segment shows the new count.
    if (auto* button = qobject_cast<QToolButton*>(picker->parentWidget())) {
        button->setText(picker->selectionTitle());
        button->setAccessibleName(picker->selectionTitle());
    }
}

// MARK: - Saving

void CustodyEventViewController::handleSaveChangesButtonPress() {
    QPushButton* button = m_toolbar ? m_toolbar->saveChangesButton() : nullptr;
    if (!button || !button->isEnabled()) {
        return;
    }
    endEditing();
    m_model->save();
}

void CustodyEventViewController::presentSaveFailedAlert() {
    if (!m_window) {
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QString(), localized(u"UNABLE TO SAVE EVENT"_s),
                        QMessageBox::NoButton, m_window);
    alert->addButton(localized(u"OK"_s), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_managedModalAlert = alert;
    alert->open();
}

void CustodyEventViewController::presentAttachmentsRefusedAlert(const QStringList& reasons) {
    if (!m_window || m_closed) {
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QString(), localized(u"SOME FILES WERE NOT ADDED"_s),
                        QMessageBox::NoButton, m_window);
    alert->setObjectName(u"attachmentsRefusedAlert"_s);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(reasons.join(u'\n'));
    alert->addButton(localized(u"OK"_s), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_managedModalAlert = alert;
    alert->open();
}

// MARK: - Closing

bool CustodyEventViewController::windowShouldClose() {
    if (m_closeConfirmed) {
        return true;
    }
    if (!m_model->needsCloseQuestion()) {
        return true;
    }
    presentUnsavedChangesAlert();
    return false;
}

void CustodyEventViewController::presentUnsavedChangesAlert(std::function<void(bool)> answered) {
    if (!m_window) {
        return;
    }
    if (m_managedModalAlert) {
        // One question at a time.
        m_managedModalAlert->raise();
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QString(),
                        localized(u"THERE ARE UNSAVED CHANGES. ARE YOU SURE YOU WANT TO CANCEL?"_s),
                        QMessageBox::NoButton, m_window);
    alert->setObjectName(u"unsavedChangesAlert"_s);
    QPushButton* discard =
        alert->addButton(localized(u"DISCARD CHANGES"_s), QMessageBox::DestructiveRole);
    QPushButton* keep =
        alert->addButton(localized(u"RETURN TO EDITING"_s), QMessageBox::RejectRole);
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [this, alert, discard, answered] {
        const bool discarded = alert->clickedButton() == discard;
        if (answered) {
            answered(discarded);
        }
        if (discarded && !answered) {
            closeProgrammatically();
        }
    });
    m_managedModalAlert = alert;
    if (!answered) {
        alert->open();
    }
}

void CustodyEventViewController::closeProgrammatically() {
    if (m_closed) {
        return;
    }
    ++isResettingContent;
    m_model->beginResettingContent();
    dismissManagedModals();
    m_closeConfirmed = true;
    if (m_window) {
        m_window->close();
    }
    m_model->endResettingContent();
    --isResettingContent;
}

void CustodyEventViewController::dismissManagedModals() {
    if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this)) {
        panel->close();
    }
    if (QWidget* modal = m_managedModalWindow) {
        m_managedModalWindow = nullptr;
        modal->disconnect(this);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    if (QMessageBox* alert = m_managedModalAlert) {
        m_managedModalAlert = nullptr;
        // Ended without an answer: nothing that a button does runs.
        alert->disconnect(this);
        alert->done(QMessageBox::Cancel);
        alert->close();
    }
}

void CustodyEventViewController::windowWillClose() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_model->windowWillClose();
    if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this)) {
        panel->close();
    }
    if (m_services.undoGroup) {
        m_services.undoGroup->removeStack(m_model->undoStack());
    }
}

void CustodyEventViewController::beep() {
    if (m_services.model.beep) {
        m_services.model.beep();
    } else {
        QApplication::beep();
    }
}

// MARK: - Deleting

void CustodyEventViewController::handleDeleteButtonPress() {
    QToolButton* button = m_toolbar ? m_toolbar->deleteButton() : nullptr;
    if (!button || !button->isEnabled()) {
        return;
    }
    endEditing();
    if (const std::optional<DeletionAlert> alert = m_model->deletionAlert()) {
        presentDeletionAlert(*alert);
    }
}

void CustodyEventViewController::presentDeletionAlert(const DeletionAlert& deletion) {
    if (!m_window || m_managedModalAlert) {
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), deletion.message,
                                  QMessageBox::NoButton, m_window);
    alert->setObjectName(u"deletionAlert"_s);
    alert->setInformativeText(deletion.informativeText);
    QList<QPushButton*> buttons;
    for (qsizetype index = 0; index < deletion.buttonTitles.size(); ++index) {
        const bool cancels = index == deletion.buttonTitles.size() - 1;
        buttons.append(
            alert->addButton(deletion.buttonTitles[index],
                             cancels ? QMessageBox::RejectRole : QMessageBox::DestructiveRole));
    }
    if (!buttons.isEmpty()) {
        alert->setDefaultButton(buttons.last());
        alert->setEscapeButton(buttons.last());
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [this, alert, buttons, deletion] {
        m_managedModalAlert = nullptr;
        const int index =
            static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(alert->clickedButton())));
        if (index >= 0) {
            m_model->answerDeletionAlert(deletion, index);
        }
    });
    m_managedModalAlert = alert;
    alert->open();
}

// MARK: - Tools and export

void CustodyEventViewController::handleMenuItemDuplicateCustodyEvent() {
    endEditing();
    const CustodyEvent duplicate = m_model->duplicatedCustodyEvent();
    if (!m_services.presenter ||
        !m_services.presenter->beginPresentingInWindow(duplicate, m_window)) {
        beep();
    }
}

void CustodyEventViewController::handleMenuItemShowRecurringEvent() {
    const std::optional<CustodyEvent> source = m_model->storedRecurrenceEvent();
    if (!source) {
        return;
    }
    if (!m_services.presenter ||
        !m_services.presenter->beginPresentingInWindow(*source, m_window)) {
        beep();
    }
}

void CustodyEventViewController::handleMenuItemAddReimbursement() {
    endEditing();
    if (m_model->addReimbursementAvailability() != AddReimbursementAvailability::enabled) {
        LOG_ERROR_IN(kFile, u"Add reimbursement not enabled"_s,
                     u"handleMenuItemAddReimbursement(_:)"_s);
        return;
    }
    const CustodyEvent reimbursement = m_model->newReimbursementCustodyEvent();
    if (!m_services.presenter ||
        !m_services.presenter->beginPresentingInWindow(reimbursement, m_window)) {
        beep();
    }
}

void CustodyEventViewController::handleExportButtonPress(QWidget* anchor) {
    if (!anchor || !anchor->isEnabled()) {
        return;
    }
    endEditing();
    const EditorExportData data = m_model->exportData();
    if (m_services.share) {
        m_services.share->share(data, anchor);
    } else {
        beep();
    }
}

// MARK: - Attachments

void CustodyEventViewController::chooseAttachmentFiles(BlobItem::Purpose purpose) {
    QPointer<CustodyEventViewController> self(this);
    auto done = [self, purpose](const QStringList& paths) {
        if (!self || self->m_closed) {
            return;
        }
        self->m_managedModalWindow = nullptr;
        if (purpose == BlobItem::Purpose::image) {
            self->m_model->addPhotoFiles(paths);
        } else {
            self->m_model->addDocumentFiles(paths);
        }
    };
    if (m_services.chooseFiles) {
        m_services.chooseFiles(m_window, purpose, done);
        return;
    }
    if (!m_window || m_managedModalWindow) {
        return;
    }
    auto* dialog = new QFileDialog(m_window, localized(u"CHOOSE FILE"_s));
    dialog->setObjectName(u"attachmentFileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(purpose == BlobItem::Purpose::image
                              ? localized(u"IMAGES"_s) +
                                    u" (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"_s
                              : localized(u"PDF DOCUMENTS"_s) + u" (*.pdf)"_s);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, done);
    connect(dialog, &QDialog::finished, this, [this] { m_managedModalWindow = nullptr; });
    m_managedModalWindow = dialog;
    dialog->open();
}

void CustodyEventViewController::pasteAttachments(BlobItem::Purpose purpose) {
    const QMimeData* contents = QApplication::clipboard()->mimeData();
    if (purpose == BlobItem::Purpose::image) {
        const int side = static_cast<int>(CustodyEventEditorModel::maximumPhotoSide);
        QStringList refusals;
        const QList<QImage> images =
            pasteboard::readImages(contents, PictureBox{QSize(side, side), false}, &refusals);
        m_model->addPhotos(std::vector<QImage>(images.begin(), images.end()));
        if (!refusals.isEmpty()) {
            presentAttachmentsRefusedAlert(refusals);
        }
    } else {
        m_model->addDocuments(pasteboard::readPDFDocuments(contents));
    }
}

// MARK: - Preview

void CustodyEventViewController::presentBlobItemPreviewPanel(const BlobItem& item) {
    const std::vector<BlobItem> items = m_model->previewBlobItems();
    const auto found = std::find_if(items.begin(), items.end(), [&item](const BlobItem& candidate) {
        return candidate.identifier == item.identifier;
    });
    const std::optional<int> index =
        found == items.end() ? std::nullopt
                             : std::optional<int>(static_cast<int>(found - items.begin()));
    if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this)) {
        // Compared with what the panel shows now: paging moves it away from
        // the item last asked for.
        if (index && panel->currentItemIndex() == *index) {
            panel->present();
            return;
        }
        m_lastBlobItemToOpen = item;
        if (!index) {
            LOG_ERROR_IN(kFile, u"No previewItemIndex"_s, u"presentBlobItemPreviewPanel(with:)"_s);
            return;
        }
        panel->setCurrentItemIndex(*index);
        panel->present();
        return;
    }
    if (!index) {
        LOG_ERROR_IN(kFile, u"No previewItemIndex"_s, u"beginPreviewPanelControl(_:)"_s);
        return;
    }
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    if (!panel) {
        LOG_ERROR_IN(kFile, u"No QLPreviewPanel"_s, u"presentBlobItemPreviewPanel(with:)"_s);
        return;
    }
    m_lastBlobItemToOpen = item;
    panel->beginControl(this, this, *index);
    panel->present();
}

int CustodyEventViewController::numberOfPreviewItems(PreviewPanel*) {
    return static_cast<int>(m_model->previewBlobItems().size());
}

QUrl CustodyEventViewController::previewItemURL(PreviewPanel*, int index) {
    const std::vector<BlobItem> items = m_model->previewBlobItems();
    if (index < 0 || index >= static_cast<int>(items.size())) {
        LOG_ERROR_IN(kFile, u"No blobItem"_s, u"previewPanel(_:previewItemAt:)"_s);
        return {};
    }
    const std::optional<QString> path = m_model->previewFile(items[static_cast<size_t>(index)]);
    if (!path) {
        LOG_ERROR_IN(kFile, u"Unable to save file"_s, u"previewPanel(_:previewItemAt:)"_s);
        return {};
    }
    return QUrl::fromLocalFile(*path);
}

void CustodyEventViewController::endPreviewPanelControl(PreviewPanel*) {
    m_lastBlobItemToOpen.reset();
    if (m_model) {
        m_model->removePreviewFiles();
    }
}
