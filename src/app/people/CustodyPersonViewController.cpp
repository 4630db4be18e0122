#include "app/people/CustodyPersonViewController.h"

#include "app/common/PaletteColorMenu.h"
#include "app/people/PersonPhotoCamera.h"

#include "core/ImageScaling.h"
#include "core/Localization.h"
#include "core/NamedImages.h"
#include "core/PictureReading.h"
#include "platform/foundation/Log.h"
#include "ui/InterfaceHelpers.h"
#include "ui/MenuModelMenu.h"
#include "ui/Pasteboard.h"
#include "ui/PersonTableViewCell.h"
#include "ui/SoundPlayer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

const QString deleteConfirmationOperation = QStringLiteral("handleDeleteButtonPress(_:)");

QImage placeholderPortrait() {
    const QImage small = portraitPhotoPlaceholder();
    QImage large = small.scaled(portraitPhotoSide * 2, portraitPhotoSide * 2, Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    large.setDevicePixelRatio(2);
    return tinted(large, QColor(150, 150, 150));
}

QIcon swatchIcon(const ColorEncoded& color) {
    QColor fill = color.color();
    fill.setAlphaF(1.0);
    const QImage swatch = bundledImage(QStringLiteral("Menuitem_Color"));
    if (!swatch.isNull()) {
        return QIcon(QPixmap::fromImage(tinted(swatch, fill)));
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(fill);
    return QIcon(pixmap);
}

}  // namespace

CustodyPersonViewController* CustodyPersonViewController::instantiate(const CustodyPerson& person,
                                                                      bool usesPersonCloningLayout,
                                                                      QWidget* parent,
                                                                      PersonEditorStore& store) {
    return new CustodyPersonViewController(store, person, usesPersonCloningLayout, parent);
}

CustodyPersonViewController::CustodyPersonViewController(PersonEditorStore& store,
                                                         const CustodyPerson& person,
                                                         bool usesPersonCloningLayout,
                                                         QWidget* parent)
    : QDialog(parent),
      photoView(new QToolButton),
      nickLabel(new QLabel(localized(QStringLiteral("NICK")))),
      nickValueTextField(new QLineEdit),
      nameLabel(new QLabel(localized(QStringLiteral("FULL NAME")))),
      nameValueTextField(new QLineEdit),
      colorLabel(new QLabel(localized(QStringLiteral("COLOR")))),
      colorPopUpButton(new QToolButton),
      doneActionButton(new QPushButton),
      cancelActionButton(new QPushButton(localized(QStringLiteral("CANCEL")))),
      deleteDialogButton(new QPushButton),
      failureTextField(new QLabel),
      m_session(new PersonEditorSession(store, person, usesPersonCloningLayout, this)),
      m_colorMenu(new QMenu(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("CustodyPersonViewController"));
    setWindowTitle(localized(person.type == CustodyPersonType::child
                                 ? QStringLiteral("CHILD")
                                 : QStringLiteral("CAREGIVER")));

    // 1, 2: the token and the content.
    m_session->open();

    // 4: the controls.
    photoView->setIconSize(QSize(portraitPhotoSide, portraitPhotoSide));
    photoView->setFixedSize(portraitPhotoSide + 8, portraitPhotoSide + 8);
    photoView->setAutoRaise(true);
    photoView->setFocusPolicy(Qt::StrongFocus);
    photoView->setCursor(Qt::PointingHandCursor);
    photoView->setAccessibleName(localized(QStringLiteral("PHOTO")));
    photoView->setToolTip(localized(QStringLiteral("PHOTO")));
    connect(photoView, &QToolButton::clicked, this, &CustodyPersonViewController::showPhotoMenu);

    for (QLabel* label : {nickLabel, nameLabel, colorLabel}) {
        label->setTextFormat(Qt::PlainText);
    }
    nickValueTextField->setPlaceholderText(localized(QStringLiteral("NICK")));
    nickValueTextField->setAccessibleName(localized(QStringLiteral("NICK")));
    nickValueTextField->setEnabled(!usesPersonCloningLayout);
    nickLabel->setBuddy(nickValueTextField);
    nameValueTextField->setPlaceholderText(localized(QStringLiteral("FULL NAME")));
    nameValueTextField->setAccessibleName(localized(QStringLiteral("FULL NAME")));
    nameLabel->setBuddy(nameValueTextField);
    for (QLineEdit* field : {nickValueTextField, nameValueTextField}) {
        connect(field, &QLineEdit::textEdited, this, [this] { refreshEnablement(); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { commitField(field); });
    }

    fillMenu(m_colorMenu, colorMenuModel());
    colorPopUpButton->setMenu(m_colorMenu);
    colorPopUpButton->setPopupMode(QToolButton::InstantPopup);
    colorPopUpButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    colorPopUpButton->setIconSize(QSize(16, 16));
    colorPopUpButton->setFocusPolicy(Qt::StrongFocus);
    colorPopUpButton->setAccessibleName(localized(QStringLiteral("COLOR")));
    colorLabel->setBuddy(colorPopUpButton);

    doneActionButton->setText(localized(m_session->isStoredPerson() ? QStringLiteral("UPDATE")
                                                                    : QStringLiteral("CREATE")));
    doneActionButton->setAccessibleName(doneActionButton->text());
    doneActionButton->setDefault(true);
    connect(doneActionButton, &QPushButton::clicked, this,
            &CustodyPersonViewController::handleDoneButtonPress);
    cancelActionButton->setAccessibleName(localized(QStringLiteral("CANCEL")));
    cancelActionButton->setAutoDefault(false);
    connect(cancelActionButton, &QPushButton::clicked, this,
            &CustodyPersonViewController::handleCancelButtonPress);
    // The theme's trash symbol, else the style's.
    QIcon trash = QIcon::fromTheme(QStringLiteral("user-trash"));
    if (trash.isNull()) {
        trash = style()->standardIcon(QStyle::SP_TrashIcon);
    }
    deleteDialogButton->setIcon(trash);
    deleteDialogButton->setAccessibleName(localized(QStringLiteral("DELETE")));
    deleteDialogButton->setToolTip(localized(QStringLiteral("DELETE")));
    deleteDialogButton->setAutoDefault(false);
    connect(deleteDialogButton, &QPushButton::clicked, this,
            &CustodyPersonViewController::handleDeleteButtonPress);

    failureTextField->setTextFormat(Qt::PlainText);
    failureTextField->setWordWrap(true);
    failureTextField->setAccessibleName(localized(QStringLiteral("ACCESSIBLE ADVICE")));
    QPalette failurePalette = failureTextField->palette();
    failurePalette.setColor(QPalette::WindowText, QColor(0xC0, 0x20, 0x20));
    failureTextField->setPalette(failurePalette);
    failureTextField->setHidden(true);

    auto* fields = new QGridLayout;
    fields->addWidget(nickLabel, 0, 0);
    fields->addWidget(nickValueTextField, 0, 1);
    fields->addWidget(nameLabel, 1, 0);
    fields->addWidget(nameValueTextField, 1, 1);
    fields->addWidget(colorLabel, 2, 0);
    fields->addWidget(colorPopUpButton, 2, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(photoView, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(fields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(deleteDialogButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelActionButton);
    buttons->addWidget(doneActionButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(failureTextField);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    setTabOrder(nickValueTextField, nameValueTextField);
    setTabOrder(nameValueTextField, colorPopUpButton);
    setTabOrder(colorPopUpButton, photoView);
    setTabOrder(photoView, deleteDialogButton);
    setTabOrder(deleteDialogButton, cancelActionButton);
    setTabOrder(cancelActionButton, doneActionButton);

    auto* undo = new QAction(this);
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcuts(undoKeySequences());
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, this, [this] { m_session->undoStack().undo(); });
    addAction(undo);
    auto* redo = new QAction(this);
    redo->setObjectName(QStringLiteral("redo"));
    redo->setShortcuts(redoKeySequences());
    redo->setShortcutContext(Qt::WindowShortcut);
    connect(redo, &QAction::triggered, this, [this] { m_session->undoStack().redo(); });
    addAction(redo);

    nameValueTextField->installEventFilter(this);
    colorPopUpButton->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            &CustodyPersonViewController::handleFocusChange);

    connect(m_session, &PersonEditorSession::contentNeedsUpdate, this,
            &CustodyPersonViewController::updateContent);
    connect(m_session, &PersonEditorSession::enablementNeedsRefresh, this,
            &CustodyPersonViewController::refreshEnablement);
    connect(m_session, &PersonEditorSession::aboutToResetContent, this, [this] {
        abortManagedModalRun();
        endEditing();
    });
    connect(m_session, &PersonEditorSession::closeRequested, this,
            &CustodyPersonViewController::closeSheet);

    updateContent();
    refreshEnablement();
    nickValueTextField->setFocus();
}

CustodyPersonViewController::~CustodyPersonViewController() {
    // The fields lose the focus while the base class takes them down.
    m_closing = true;
    disconnect(qApp, nullptr, this, nullptr);
    for (QLineEdit* field : {nickValueTextField, nameValueTextField}) {
        disconnect(field, nullptr, this, nullptr);
    }
    disconnect(m_session, nullptr, this, nullptr);
}

// MARK: - Content

void CustodyPersonViewController::updateContent() {
    endEditing(false);
    const CustodyPerson& person = m_session->custodyPerson();
    QImage portrait;
    if (const std::optional<BlobItem> item = portraitPhoto(person)) {
        if (const std::optional<QImage> image = item->image(); image && !image->isNull()) {
            const qreal ratio = devicePixelRatioF();
            portrait = scaledToFill(circularImage(*image),
                                    QSizeF(portraitPhotoSide, portraitPhotoSide), ratio);
        }
    } else {
        portrait = circularImage(placeholderPortrait());
        portrait.setDevicePixelRatio(2);
    }
    photoView->setIcon(portrait.isNull() ? QIcon() : QIcon(QPixmap::fromImage(portrait)));
    if (nickValueTextField->text() != person.nick) {
        nickValueTextField->setText(person.nick);
    }
    if (nameValueTextField->text() != person.name) {
        nameValueTextField->setText(person.name);
    }
    showColor();
}

void CustodyPersonViewController::showColor() {
    const CustodyPerson& person = m_session->custodyPerson();
    const MenuModel palette = paletteColorMenu();
    const std::optional<qsizetype> index = palette.indexOf([&person](const MenuItem& item) {
        const std::optional<ColorEncoded> color = representedColorEncoded(item);
        return color && color->rawValue() == person.colorEncoded.rawValue();
    });
    if (!index) {
        LOG_ERROR(QStringLiteral("Unable to obtain matching color menu item"),
                  QStringLiteral("updateContent()"));
        return;
    }
    const QList<QAction*> actions = m_colorMenu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        actions[i]->setCheckable(true);
        actions[i]->setChecked(i == *index);
    }
    colorPopUpButton->setIcon(swatchIcon(person.colorEncoded));
    colorPopUpButton->setAccessibleDescription(palette.items[*index].accessibleName);
}

void CustodyPersonViewController::refreshEnablement() {
    doneActionButton->setEnabled(
        m_session->hasValidInput(nickValueTextField->text(), nameValueTextField->text()));
    deleteDialogButton->setEnabled(m_session->deletionDisabledCauses().isEmpty());
}

void CustodyPersonViewController::showFailure() {
    switch (m_session->lastFailure()) {
        case PersonEditorSession::Failure::none:
            failureTextField->clear();
            failureTextField->setHidden(true);
            return;
        case PersonEditorSession::Failure::saveFailed:
            failureTextField->setText(
                localized(QStringLiteral("UNABLE TO SAVE PERSON / SENTENCE")));
            break;
        case PersonEditorSession::Failure::deletionFailed:
            failureTextField->setText(
                localized(QStringLiteral("UNABLE TO DELETE PERSON / SENTENCE")));
            break;
    }
    failureTextField->setHidden(false);
    QApplication::beep();
}

// MARK: - Editing

void CustodyPersonViewController::endEditing(bool includingUnfocusedFields) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nickValueTextField && !fieldMayEndEditing(nickValueTextField)) {
        return;
    }
    // Text put in without the focus counts as typed too.
    for (QLineEdit* field : {nickValueTextField, nameValueTextField}) {
        const QString& stored = field == nickValueTextField ? m_session->custodyPerson().nick
                                                            : m_session->custodyPerson().name;
        if (field == focused || (includingUnfocusedFields && field->text() != stored)) {
            commitField(field);
        }
    }
    if (focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

bool CustodyPersonViewController::fieldMayEndEditing(QLineEdit* field) const {
    if (m_session->isUndoingOrRedoing() || m_session->isResettingContent > 0) {
        return true;
    }
    if (field == nickValueTextField) {
        return m_session->meetsNickRule(field->text());
    }
    return true;
}

void CustodyPersonViewController::commitField(QLineEdit* field) {
    if (m_session->isUndoingOrRedoing() || m_session->isResettingContent > 0 || m_closing) {
        return;
    }
    if (field == nickValueTextField) {
        if (!m_session->meetsNickRule(field->text())) {
            return;
        }
        m_session->changeNick(field->text());
    } else if (field == nameValueTextField) {
        m_session->changeName(field->text());
    } else {
        LOG_ERROR(QStringLiteral("Unsupported control class"),
                  QStringLiteral("controlTextDidEndEditing(_:)"));
    }
}

void CustodyPersonViewController::handleFocusChange(QWidget* old, QWidget* now) {
    if (old != nickValueTextField || m_closing || m_session->isResettingContent > 0) {
        return;
    }
    if (now != nameValueTextField && now != colorPopUpButton && now != photoView) {
        return;
    }
    if (!fieldMayEndEditing(nickValueTextField)) {
        QApplication::beep();
        nickValueTextField->setFocus(Qt::OtherFocusReason);
    }
}

bool CustodyPersonViewController::eventFilter(QObject* watched, QEvent* event) {
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && (watched == nameValueTextField || watched == colorPopUpButton) &&
        QApplication::focusWidget() == nickValueTextField &&
        !fieldMayEndEditing(nickValueTextField)) {
        QApplication::beep();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

MenuModel CustodyPersonViewController::colorMenuModel() {
    return paletteColorMenu([this](const MenuItem& item) { handleColorMenuItem(item); },
                            QStringLiteral("handleColorMenuItem(_:)"));
}

void CustodyPersonViewController::handleColorMenuItem(const MenuItem& item) {
    const std::optional<ColorEncoded> color = representedColorEncoded(item);
    if (!color) {
        LOG_ERROR(QStringLiteral("menuItem.representedObject must be ColorEncoded"),
                  QStringLiteral("handleColorMenuItem(_:)"));
        return;
    }
    if (!item.enabled || m_session->isUndoingOrRedoing() || m_session->isResettingContent > 0) {
        return;
    }
    endEditing();
    m_session->changeColor(*color);
    showColor();
}

// MARK: - Photo

void CustodyPersonViewController::showPhotoMenu() {
    QMenu* menu = makeMenu(photoMenuModel(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(localized(QStringLiteral("PHOTO")));
    menu->popup(photoView->mapToGlobal(QPoint(0, photoView->height())));
}

MenuModel CustodyPersonViewController::photoMenuModel() {
    PhotoMenuActions actions;
    actions.takePhoto = [this] { handleTakePhotoFromCamera(); };
    actions.chooseFile = [this] { handlePickPhotoFromFile(); };
    actions.pasteFromClipboard = [this] { handlePickPhotoFromClipboard(); };
    actions.deletePhoto = [this] { commitDeletePhotos(); };
    actions.canTakePhoto = PersonPhotoCamera::current().isAvailable();
    actions.canPasteImages = pasteboard::canReadImages(QGuiApplication::clipboard()->mimeData());
    return photoMenu(photoPickingMode(m_session->custodyPerson()), actions);
}

void CustodyPersonViewController::handleTakePhotoFromCamera() {
    endEditing();
    PersonPhotoCamera& camera = PersonPhotoCamera::current();
    QPointer<CustodyPersonViewController> self(this);
    QWidget* window = camera.beginCapture(this, [self](const std::optional<QImage>& picture) {
        if (!self) {
            return;
        }
        self->managedModalWindow.clear();
        if (picture) {
            self->m_session->commitAddPhotos({*picture}, self->devicePixelRatioF());
        }
    });
    if (!window) {
        LOG_ERROR(QStringLiteral("No pictureTaker"),
                  QStringLiteral("handleTakePhotoFromCamera(_:)"));
        return;
    }
    managedModalWindow = window;
}

void CustodyPersonViewController::handlePickPhotoFromFile() {
    endEditing();
    auto* panel = new QFileDialog(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setOption(QFileDialog::ReadOnly, true);
    // Every readable picture first, so a folder of them never looks empty.
    const QStringList filters = imageFileNameFilters();
    panel->setNameFilters(filters);
    panel->selectNameFilter(filters.constFirst());
    managedModalWindow = panel;
    QPointer<CustodyPersonViewController> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel](int result) {
        if (!self) {
            return;
        }
        self->managedModalWindow.clear();
        if (result != QDialog::Accepted) {
            return;
        }
        const QStringList files = panel->selectedFiles();
        if (files.isEmpty()) {
            LOG_ERROR(QStringLiteral("No image url"),
                      QStringLiteral("handlePickPhotoFromFile(_:)"));
            return;
        }
        self->addPhotoFromFile(files.first());
    });
    panel->open();
}

void CustodyPersonViewController::addPhotoFromFile(const QString& path) {
    ++m_photoFileReads;
    const qreal ratio = devicePixelRatioF();
    const int side = static_cast<int>(std::ceil(portraitPhotoSide * ratio));
    readPictureFilesInBackground({path}, PictureBox{QSize(side, side), true}, this,
                                 [this, ratio](std::vector<PictureReading> readings) {
                                     finishPhotoFileRead(readings.front(), ratio);
                                 });
}

void CustodyPersonViewController::finishPhotoFileRead(const PictureReading& reading,
                                                      qreal devicePixelRatio) {
    --m_photoFileReads;
    bool added = false;
    if (reading.isRefused()) {
        LOG_ERROR(
            QStringLiteral("No image at url: ") + QUrl::fromLocalFile(reading.path).toString(),
            QStringLiteral("handlePickPhotoFromFile(_:)"));
        failureTextField->setText(pictureRefusalText(reading));
        failureTextField->setHidden(false);
        SoundPlayer::shared().play(SoundMotive::denied);
    } else if (!m_closing) {
        added = m_session->commitAddPhotos({reading.image}, devicePixelRatio);
        if (added) {
            failureTextField->clear();
            failureTextField->setHidden(true);
        }
    }
    emit photoFileRead(added);
}

void CustodyPersonViewController::handlePickPhotoFromClipboard() {
    endEditing();
    // Only the first picture is used; each is read scaled to the portrait.
    const qreal ratio = devicePixelRatioF();
    const int side = static_cast<int>(std::ceil(portraitPhotoSide * ratio));
    QStringList refusals;
    const QList<QImage> images = pasteboard::readImages(
        QGuiApplication::clipboard()->mimeData(), PictureBox{QSize(side, side), true}, &refusals);
    if (images.isEmpty() && !refusals.isEmpty()) {
        // Nothing usable was copied: say why (the pasteboard beeped).
        failureTextField->setText(refusals.join(u'\n'));
        failureTextField->setHidden(false);
    }
    m_session->commitAddPhotos(images, ratio);
}

void CustodyPersonViewController::commitDeletePhotos() { m_session->commitDeletePhotos(); }

// MARK: - Buttons

void CustodyPersonViewController::handleDoneButtonPress() {
    if (!doneActionButton->isEnabled()) {
        return;
    }
    endEditing();
    // A nick still typed wrong stays in its field and nothing is written.
    if (QApplication::focusWidget() == nickValueTextField) {
        QApplication::beep();
        return;
    }
    const PersonEditorSession::CommitOutcome outcome = m_session->commitPersonUpdate();
    if (outcome == PersonEditorSession::CommitOutcome::failed) {
        showFailure();
    }
}

void CustodyPersonViewController::handleCancelButtonPress() { closeSheet(); }

void CustodyPersonViewController::handleDeleteButtonPress() {
    if (!deleteDialogButton->isEnabled()) {
        return;
    }
    endEditing();
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(localized(QStringLiteral("ARE YOU SURE YOU WANT TO DELETE THIS PROFILE?")));
    alert->setInformativeText(
        localized(QStringLiteral("THIS OPERATION CANNOT BE UNDONE / SENTENCE")));
    QPushButton* confirm =
        alert->addButton(localized(QStringLiteral("DELETE")), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        alert->addButton(localized(QStringLiteral("CANCEL")), QMessageBox::RejectRole);
    confirm->setAccessibleName(confirm->text());
    cancel->setAccessibleName(cancel->text());
    alert->setDefaultButton(confirm);
    alert->setEscapeButton(cancel);
    managedModalAlert = alert;
    QPointer<CustodyPersonViewController> self(this);
    connect(alert, &QMessageBox::finished, this, [self, alert, confirm](int) {
        if (!self) {
            return;
        }
        self->managedModalAlert.clear();
        if (alert->clickedButton() != confirm || self->m_closing) {
            return;
        }
        if (self->m_session->commitPersonDeletion() == PersonEditorSession::CommitOutcome::failed) {
            self->showFailure();
        }
    });
    alert->open();
}

void CustodyPersonViewController::abortManagedModalRun() {
    if (managedModalAlert) {
        QMessageBox* alert = managedModalAlert;
        managedModalAlert.clear();
        alert->done(QDialog::Rejected);
    }
    if (managedModalWindow) {
        QWidget* window = managedModalWindow;
        managedModalWindow.clear();
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
    }
}

void CustodyPersonViewController::closeSheet() {
    if (m_closing) {
        return;
    }
    m_closing = true;
    ++m_session->isResettingContent;
    abortManagedModalRun();
    emit sheetDidClose();
    QDialog::done(QDialog::Rejected);
}

void CustodyPersonViewController::reject() { handleCancelButtonPress(); }
