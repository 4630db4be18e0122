/*
 * Lists the persons in the family window grouped by type, caregivers first and then children, each
 * group under a header row with an add button. Picking an owned person, or pressing an add button,
 * opens the person editor sheet; picking a person not owned first asks whether to track their data
 * and then opens a clone. FamilyWindow owns the controller and passes arrow keys, Return and Esc
 * to its keyboard cursor. The controller copies the persons from the store, builds the rows from
 * that copy, and rebuilds them when the store's change notification comes with a new persistent
 * change token. beginPresentingInWindow reuses the first open family window or makes a new one.
 */
#include "app/people/FamilyViewController.h"

#include "app/people/CustodyPersonViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/GenericTableView.h"
#include "ui/InterfaceHelpers.h"
#include "ui/PlainTableViewCells.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace {

// The longest part of a shared nick the tracking question shows.
constexpr qsizetype maximumQuestionNickLength = 60;

// The header cell with its add button.
QWidget* makePersonTypeCell(const QString&, QObject*) {
    // Both arguments are unused; configureCell later gives the button its title, click handler and
    // default state.
    auto* cell = new PersonTypeTableViewCell;
    auto* button = new QPushButton;
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    if (auto* row = qobject_cast<QHBoxLayout*>(cell->layout())) {
        // The stretch pushes the add button to the right end of the header row.
        row->addStretch(1);
        row->addWidget(button);
    }
    cell->genericButton = button;
    return cell;
}

}  // namespace

// MARK: - Window

FamilyWindow::FamilyWindow(PersonEditorStore& store)
    : QWidget(nullptr, Qt::Window), m_controller(nullptr) {
    // Closing deletes the window and, as its child, the controller.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FamilyWindow"));
    setWindowTitle(localized(QStringLiteral("PERSONS")));
    setAccessibleName(localized(QStringLiteral("PERSONS")));
    setFocusPolicy(Qt::StrongFocus);
    resize(380, 520);
    m_controller = new FamilyViewController(store, this);
}

void FamilyWindow::closeWithMainWindow() { close(); }

void FamilyWindow::closeEvent(QCloseEvent* event) {
    // Set before the base handler so that existingControllers skips a window that is closing but
    // not yet deleted.
    m_isClosed = true;
    QWidget::closeEvent(event);
}

void FamilyWindow::keyPressEvent(QKeyEvent* event) {
    // Any modifier other than the keypad one, such as Shift+Down, goes to the default handling;
    // Enter on the keypad carries the keypad modifier and is still handled here.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            m_controller->moveKeyboardCursor(-1);
            return;
        case Qt::Key_Down:
            m_controller->moveKeyboardCursor(1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return reaches the default handling only when there is neither a cursor row nor a
            // usable default add button.
            if (!m_controller->pressReturn()) {
                QWidget::keyPressEvent(event);
            }
            return;
        case Qt::Key_Escape:
            m_controller->clearKeyboardCursor();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// MARK: - Presenting

QList<FamilyViewController*> FamilyViewController::existingControllers() {
    QList<FamilyViewController*> controllers;
    // Closed windows are left out, so a window waiting for deletion is never reused.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* family = qobject_cast<FamilyWindow*>(window);
        if (family && family->controller() && !family->isClosed()) {
            controllers << family->controller();
        }
    }
    return controllers;
}

FamilyViewController* FamilyViewController::beginPresentingInWindow(PersonEditorStore& store) {
    const QList<FamilyViewController*> existing = existingControllers();
    // With several open windows the first one in the top-level list is brought forward.
    FamilyViewController* controller = existing.isEmpty() ? newWindow(store) : existing.first();
    if (!controller) {
        std::cout << "Error in FamilyViewController.beginPresentingInWindow: No existing "
                     "controller. No new window"
                  << std::endl;
        return nullptr;
    }
    QWidget* window = controller->window();
    // Only a new window is placed over the active window; an existing one keeps its position.
    if (existing.isEmpty()) {
        placeWindowOverActiveWindow(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return controller;
}

FamilyViewController* FamilyViewController::newWindow(PersonEditorStore& store) {
    auto* window = new FamilyWindow(store);
    return window->controller();
}

bool FamilyWindowPresenter::beginPresentingInWindow(QWidget*) {
    // The widget argument is not used; the call relies on the default store argument.
    return FamilyViewController::beginPresentingInWindow() != nullptr;
}

// MARK: - Controller

FamilyViewController::FamilyViewController(PersonEditorStore& store, FamilyWindow* window)
    : GenericTableViewController(window), m_store(store), m_window(window), m_table(nullptr) {
    // 1: the persons.
    fetchContent();
    // 2: the view.
    m_table = new GenericTableView(window);
    // A single column holds both header and person cells.
    m_table->setColumns({TableColumn{QStringLiteral("FamilyViewController.Column"), 0, {}}});
    m_table->setAccessibleName(localized(QStringLiteral("PERSONS")));
    m_table->scrollArea()->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    setTableView(m_table);
    registerCellViews({CellViewIdentifier::person});
    // Header rows are built by makePersonTypeCell rather than by the registered cell views.
    m_table->registerNib(makePersonTypeCell, rawValue(CellViewIdentifier::personType));
    viewDidLoad();
    connect(m_table, &GenericTableView::selectionDidChange, this,
            &FamilyViewController::tableViewSelectionDidChange);
    // 3: the rows.
    reloadContent(false);
    // 5: following the store; the first notification always reloads.
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        PersonEditorStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleCloudKitStoreDidChange(); });
}

FamilyViewController::~FamilyViewController() {
    // Removing the observer keeps the store's notification from reaching a lambda that captures a
    // deleted controller.
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

// A snapshot: the rows reflect the store only as of the last fetch.
void FamilyViewController::fetchContent() { m_designatedPersons = m_store.persons(); }

std::vector<GenericTableItemPtr> FamilyViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    // A header is added for both types even when no person has that type. Example: persons [child
    // A, caregiver B] give caregiver header, B, child header, A.
    for (const CustodyPersonType type : {CustodyPersonType::caregiver, CustodyPersonType::child}) {
        items.push_back(makeTableItem(CellViewIdentifier::personType, headerRowHeight, codeOf(type),
                                      QVariant::fromValue(type), std::nullopt, std::nullopt, true));
        for (const CustodyPerson& person : m_designatedPersons) {
            if (person.type == type) {
                items.push_back(makeTableItem(CellViewIdentifier::person, personRowHeight,
                                              person.identifier, QVariant::fromValue(person)));
            }
        }
    }
    return items;
}

std::optional<CustodyPersonType> FamilyViewController::defaultTypeToAdd() const {
    const auto has = [this](CustodyPersonType type) {
        return std::any_of(m_designatedPersons.cbegin(), m_designatedPersons.cend(),
                           [type](const CustodyPerson& person) { return person.type == type; });
    };
    // Caregivers come first: with no persons the default is caregiver, with caregivers only it is
    // child, and with both there is none.
    if (!has(CustodyPersonType::caregiver)) {
        return CustodyPersonType::caregiver;
    }
    if (!has(CustodyPersonType::child)) {
        return CustodyPersonType::child;
    }
    return std::nullopt;
}

void FamilyViewController::configureCell(GenericTableViewCell* cell, const GenericTableItem& item) {
    static const QString function = QStringLiteral("configureCell(_:withItem:)");
    // Only header cells are filled in here.
    if (item.cellViewIdentifier != CellViewIdentifier::personType) {
        return;
    }
    if (item.context.metaType() != QMetaType::fromType<CustodyPersonType>()) {
        LOG_ERROR(QStringLiteral("Unsupported context class"), function);
        return;
    }
    const auto type = item.context.value<CustodyPersonType>();
    auto* header = qobject_cast<PersonTypeTableViewCell*>(cell);
    if (!header) {
        LOG_ERROR(QStringLiteral("Unsupported cell class"), function);
        return;
    }
    if (!header->personTypeTextField) {
        LOG_ERROR(QStringLiteral("No personTypeTextField"), function);
        return;
    }
    QAbstractButton* button = header->genericButton;
    if (!button) {
        LOG_ERROR(QStringLiteral("No genericButton"), function);
        return;
    }
    header->personTypeTextField->setText(pluralTitle(type));
    button->setText(addButtonTitle(type));
    button->setAccessibleName(addButtonTitle(type));
    // Cells can be configured again on each reload; dropping earlier connections keeps one click
    // from opening several sheets.
    QObject::disconnect(button, nullptr, this, nullptr);
    connect(button, &QAbstractButton::clicked, this,
            [this, button] { handleAddPersonButtonPressed(button); });
    // Recomputed on every configure, so the default button follows the persons after each reload.
    const bool isDefault = defaultTypeToAdd() == type;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setDefault(isDefault);
    }
    button->setToolTip(isDefault ? QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)
                                 : QString());
    if (isDefault) {
        m_defaultAddButton = button;
    } else if (m_defaultAddButton == button) {
        m_defaultAddButton.clear();
    }
}

CustodyPerson FamilyViewController::newPerson(CustodyPersonType type) {
    // A blank owned person: empty nick and name, the default palette colour, no photos, no stored
    // object, no counterparts and no sharing user; the blob container is tied to the person's own
    // identifier.
    CustodyPerson person = CustodyPerson::initNew(type);
    person.accessLevel = RecordAccessLevel::owned;
    person.nick.clear();
    person.name.clear();
    person.colorEncoded = ColorEncoded{ColorEncoded::currentVersion(), ColorEncoded::defaultIndex};
    person.blobContainer.parentIdentifier = person.identifier;
    person.blobContainer.items.clear();
    person.managedObjectID.reset();
    person.counterpartIdentifiers.reset();
    person.sharingUserName.clear();
    return person;
}

void FamilyViewController::handleAddPersonButtonPressed(QObject* sender) {
    static const QString function = QStringLiteral("handleAddPersonButtonPressed(_:)");
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"), function);
        return;
    }
    // A disabled button does nothing even when its click arrives programmatically.
    if (!button->isEnabled()) {
        return;
    }
    // The row comes from where the button sits in the table and must be inside contentArray before
    // its context is read.
    const int row = m_table->rowForView(button);
    if (row < 0) {
        LOG_ERROR(QStringLiteral("Unable to obtain valid row index"), function);
        return;
    }
    if (row >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(QStringLiteral("Unable to obtain table row for index ") + QString::number(row),
                  function);
        return;
    }
    const QVariant& context = contentArray[static_cast<size_t>(row)]->context;
    if (context.metaType() != QMetaType::fromType<CustodyPersonType>()) {
        LOG_ERROR(QStringLiteral("Unsupported context class"), function);
        return;
    }
    // A new person always opens with the regular layout, not the cloning one.
    navigateToPersonViewController(newPerson(context.value<CustodyPersonType>()), false);
}

QAbstractButton* FamilyViewController::addButton(CustodyPersonType type) const {
    for (int row = 0; row < static_cast<int>(contentArray.size()); ++row) {
        const GenericTableItem& item = *contentArray[static_cast<size_t>(row)];
        if (item.cellViewIdentifier == CellViewIdentifier::personType &&
            item.context.value<CustodyPersonType>() == type) {
            // Only a header whose cell view already exists yields a button; otherwise the result
            // is null.
            if (auto* cell = qobject_cast<GenericTableViewCell*>(m_table->existingView(row, 0))) {
                return cell->genericButton;
            }
        }
    }
    return nullptr;
}

bool FamilyViewController::shouldSelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(QStringLiteral("Invalid item row"),
                  QStringLiteral("tableView(_:shouldSelectRow:)"));
        return false;
    }
    // Header rows can never be selected.
    return !contentArray[static_cast<size_t>(row)]->isGroupRow;
}

QString FamilyViewController::trackDataQuestion(const QString& nick) {
    // The nick is someone else's text: one clean line of bounded length,
    // put in once as it stands (the alert shows plain text).
    QString shown = strings::singleLineSanitized(nick);
    if (shown.size() > maximumQuestionNickLength) {
        // Example: a 70-character nick is cut to its first 60 characters plus an ellipsis, 61 in
        // all.
        shown = shown.left(maximumQuestionNickLength) + QChar(0x2026);
    }
    const QString format = localized(QStringLiteral("WOULD YOU LIKE TO TRACK DATA FOR %@?"));
    const qsizetype at = format.indexOf(QStringLiteral("%@"));
    if (at < 0) {
        // A translation without the placeholder is shown as it stands, without the nick.
        return format;
    }
    // Only the first placeholder is replaced; the two characters of it are skipped.
    return format.left(at) + shown + format.mid(at + 2);
}

void FamilyViewController::tableViewSelectionDidChange(int row) {
    static const QString function = QStringLiteral("tableViewSelectionDidChange(_:)");
    if (row < 0) {
        return;
    }
    if (row >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(QStringLiteral("Invalid item row"), function);
        return;
    }
    const QVariant context = contentArray[static_cast<size_t>(row)]->context;
    if (context.metaType() != QMetaType::fromType<CustodyPerson>()) {
        LOG_ERROR(QStringLiteral("Unsupported context class."), function);
        return;
    }
    // The selection is cleared at once so the same row can be picked again; a selection works as a
    // click.
    m_table->selectRow(-1);
    const auto person = context.value<CustodyPerson>();
    if (person.accessLevel == RecordAccessLevel::owned) {
        navigateToPersonViewController(person, false);
        return;
    }
    // Persons not owned are not opened directly: a window-modal question is asked first and the
    // alert deletes itself when closed.
    auto* alert = new QMessageBox(m_window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Information);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(trackDataQuestion(person.nick));
    QPushButton* yes = alert->addButton(localized(QStringLiteral("YES")), QMessageBox::AcceptRole);
    QPushButton* cancel =
        alert->addButton(localized(QStringLiteral("CANCEL")), QMessageBox::RejectRole);
    yes->setAccessibleName(yes->text());
    cancel->setAccessibleName(cancel->text());
    alert->setDefaultButton(yes);
    alert->setEscapeButton(cancel);
    m_trackDataAlert = alert;
    // The controller may be gone when the alert finishes; only Yes opens the clone, with the
    // cloning layout.
    QPointer<FamilyViewController> self(this);
    connect(alert, &QMessageBox::finished, this, [self, alert, yes, person](int) {
        if (!self || alert->clickedButton() != yes) {
            return;
        }
        self->navigateToPersonViewController(person.cloned(), true);
    });
    alert->open();
}

void FamilyViewController::navigateToPersonViewController(const CustodyPerson& person, bool clone) {
    CustodyPersonViewController* sheet =
        CustodyPersonViewController::instantiate(person, clone, m_window, m_store);
    if (!sheet) {
        LOG_ERROR(QStringLiteral("No CustodyPersonViewController"),
                  QStringLiteral("navigateToPersonViewController(withPerson:clone:)"));
        return;
    }
    // open() shows the sheet window-modally and returns at once; m_personSheet keeps track of the
    // sheet while it lives.
    m_personSheet = sheet;
    sheet->open();
}

void FamilyViewController::handleCloudKitStoreDidChange() {
    const QString token = m_store.persistentContentChangeToken();
    // A notification with the same token as the last reload changes nothing; the first one always
    // reloads because no token is stored yet.
    if (m_lastPersistentContentChangeToken && *m_lastPersistentContentChangeToken == token) {
        return;
    }
    fetchContent();
    m_lastPersistentContentChangeToken = token;
    // The cursor row is saved and its highlight removed before the reload rebuilds the rows. It is
    // restored only if the row still exists and is a person row; example: cursor at row 3 and only
    // 3 rows left, so the cursor is dropped.
    const std::optional<int> cursor = m_cursorRow;
    showKeyboardCursor(false);
    reloadContent(false);
    if (cursor && *cursor < static_cast<int>(contentArray.size()) &&
        !contentArray[static_cast<size_t>(*cursor)]->isGroupRow) {
        showKeyboardCursor(true);
    } else {
        m_cursorRow.reset();
    }
}

// MARK: - Keyboard

void FamilyViewController::showKeyboardCursor(bool shown) {
    // Without a cursor row there is nothing to highlight.
    if (!m_cursorRow) {
        return;
    }
    // A row whose cell view does not exist is skipped; the cursor row itself stays set.
    if (auto* cell = qobject_cast<GenericTableViewCell*>(m_table->existingView(*m_cursorRow, 0))) {
        cell->setEmphasized(shown);
        cell->setAutoFillBackground(shown);
        cell->setBackgroundRole(shown ? QPalette::Highlight : QPalette::Base);
    }
}

void FamilyViewController::moveKeyboardCursor(int step) {
    const int count = static_cast<int>(contentArray.size());
    // Without a cursor, Down starts before the first row and Up after the last. Example: rows
    // [header, A, header, B] with no cursor: Down skips row 0 and lands on A, Up lands on B.
    int row = m_cursorRow ? *m_cursorRow : (step > 0 ? -1 : count);
    for (row += step; row >= 0 && row < count; row += step) {
        if (!contentArray[static_cast<size_t>(row)]->isGroupRow) {
            showKeyboardCursor(false);
            m_cursorRow = row;
            m_table->scrollRowToVisible(row);
            showKeyboardCursor(true);
            return;
        }
    }
    // No person row in that direction: the cursor stays where it was and a beep is played.
    QApplication::beep();
}

void FamilyViewController::clearKeyboardCursor() {
    showKeyboardCursor(false);
    m_cursorRow.reset();
}

bool FamilyViewController::pressReturn() {
    if (m_cursorRow) {
        const int row = *m_cursorRow;
        // The cursor is cleared before selecting, so its highlight does not stay on the chosen
        // row.
        clearKeyboardCursor();
        m_table->selectRow(row);
        return true;
    }
    // With no cursor, Return adds a person of the type still missing, only while such a type
    // exists and its button is enabled.
    if (m_defaultAddButton && m_defaultAddButton->isEnabled() && defaultTypeToAdd()) {
        m_defaultAddButton->click();
        return true;
    }
    return false;
}
