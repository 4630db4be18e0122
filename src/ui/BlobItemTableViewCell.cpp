#include "ui/BlobItemTableViewCell.h"
#include "ui/InterfaceHelpers.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "ui/Pasteboard.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString noBlobItem = QStringLiteral("No blobItem");

}  // namespace

// MARK: - Image view with a menu

DynamicMenuImageView::DynamicMenuImageView(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void DynamicMenuImageView::popUp(const QPoint& globalPosition) {
    DynamicMenuSource* source = m_menuSource.get();
    QMenu* menu = source ? source->dynamicMenu(this) : nullptr;
    if (!menu) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void DynamicMenuImageView::mousePressEvent(QMouseEvent* event) {
    popUp(event->globalPosition().toPoint());
    event->accept();
}

void DynamicMenuImageView::contextMenuEvent(QContextMenuEvent* event) {
    popUp(event->globalPos());
    event->accept();
}

// MARK: - Attachment row

BlobItemTableViewCell::BlobItemTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent), previewImageView(new DynamicMenuImageView) {
    previewImageView->setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 4, 20, 4);
    row->addWidget(previewImageView);
    row->addStretch(1);
}

void BlobItemTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    previewImageView->setMenuSource(this);
    if (auto* candidate = dynamic_cast<BlobItemTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    GenericTableViewCell::configure(controller, item);
    if (!blobItem) {
        LOG_ERROR(noBlobItem, QStringLiteral("configure(for:item:)"));
        return;
    }
    configurePreviewImage();
}

void BlobItemTableViewCell::configurePreviewImage() {
    const QString function = QStringLiteral("configurePreviewImage()");
    if (!blobItem) {
        LOG_ERROR(noBlobItem, function);
        return;
    }
    const std::optional<QImage> thumbnail =
        blobItem->thumbnailImage(prefferedPreviewImageWidth, false);
    if (!thumbnail || thumbnail->isNull()) {
        LOG_ERROR(QStringLiteral("No thumbnailImage"), function);
        return;
    }
    previewImageView->setPixmap(QPixmap::fromImage(*thumbnail));
}

QMenu* BlobItemTableViewCell::dynamicMenu(DynamicMenuImageView*) {
    auto* menu = new QMenu(this);
    menu->addAction(localized(QStringLiteral("OPEN")), this, [this] { handleOpenItem(); });
    menu->addAction(localized(QStringLiteral("COPY")), this,
                    [this] { handleCopyItemToClipboard(); });
    menu->addAction(localized(QStringLiteral("EXPORT...")), this,
                    [this] { handleExportItemToFile(); });
    menu->addSeparator();
    if (isEnabled.value_or(false)) {
        menu->addAction(localized(QStringLiteral("REMOVE")), this, [this] { handleRemoveItem(); });
    }
    return menu;
}

void BlobItemTableViewCell::handleOpenItem() {
    const QString function = QStringLiteral("handleOpenItem(_:)");
    if (!blobItem) {
        LOG_ERROR(noBlobItem, function);
        return;
    }
    if (BlobItemTableViewCellDelegate* target = m_delegate.get()) {
        target->blobItemTableViewCellCommitOpen(this, *blobItem);
    } else {
        LOG_ERROR(QStringLiteral("No delegate"), function);
    }
}

void BlobItemTableViewCell::handleCopyItemToClipboard() {
    if (!blobItem) {
        LOG_ERROR(noBlobItem, QStringLiteral("handleCopyItemToClipboard(_:)"));
        return;
    }
    pasteboard::copyBlobItem(*blobItem);
}

void BlobItemTableViewCell::handleExportItemToFile() {
    const QString function = QStringLiteral("handleExportItemToFile(_:)");
    if (!blobItem) {
        LOG_ERROR(noBlobItem, function);
        return;
    }
    if (!window() || window() == this) {
        LOG_ERROR(QStringLiteral("No window"), function);
        return;
    }
    auto* panel = new QFileDialog(window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setDirectory(savePanelFolder());
    panel->selectFile(blobItem->defaultFilename());
    const BlobItem item = *blobItem;
    connect(panel, &QFileDialog::fileSelected, this,
            [this, item](const QString& path) { exportItem(item, path); });
    panel->open();
}

bool BlobItemTableViewCell::writeItem(const BlobItem& item, const QString& path, QString* reason) {
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(item.data) == item.data.size() && file.commit();
    if (!written) {
        if (reason) {
            *reason = file.errorString();
        }
        file.cancelWriting();
    }
    return written;
}

void BlobItemTableViewCell::exportItem(const BlobItem& item, const QString& path) {
    QString reason;
    if (writeItem(item, path, &reason)) {
        return;
    }
    LOG_ERROR(QStringLiteral("Unable to export attachment: ") + reason,
              QStringLiteral("handleExportItemToFile(_:)"));
    auto* alert = new QMessageBox(
        QMessageBox::Warning, localized(QStringLiteral("UNABLE TO EXPORT ATTACHMENT")),
        localized(QStringLiteral("UNABLE TO EXPORT ATTACHMENT [FILE]: [REASON]"),
                  {{QStringLiteral("[FILE]"), QFileInfo(path).fileName()},
                   {QStringLiteral("[REASON]"), reason}}),
        QMessageBox::Ok, window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void BlobItemTableViewCell::handleRemoveItem() {
    const QString function = QStringLiteral("handleRemoveItem(_:)");
    if (!blobItem) {
        LOG_ERROR(noBlobItem, function);
        return;
    }
    if (BlobItemTableViewCellDelegate* target = m_delegate.get()) {
        target->blobItemTableViewCellCommitRemove(this, *blobItem);
    } else {
        LOG_ERROR(QStringLiteral("No delegate"), function);
    }
}
