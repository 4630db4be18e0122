#include "app/account/SharePresenter.h"

#include "app/account/ShareDialog.h"
#include "platform/foundation/Log.h"
#include "sync/CloudKitStoreSync.h"

#include <QApplication>
#include <QPointer>

namespace {

std::weak_ptr<SyncLoop>& installedLoop() {
    static std::weak_ptr<SyncLoop> loop;
    return loop;
}

QPointer<ShareDialog>& openShareDialog() {
    static QPointer<ShareDialog> dialog;
    return dialog;
}

QPointer<AcceptInvitationDialog>& openAcceptDialog() {
    static QPointer<AcceptInvitationDialog> dialog;
    return dialog;
}

// The window a new dialog belongs to: the modal dialog shown now, if any,
// so that the new one can be used on top of it.
QWidget* owningWindow(QWidget* parent) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return parent ? parent->window() : nullptr;
}

void show(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (QApplication::activeModalWidget()) {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool bringForward(QWidget* dialog) {
    if (!dialog) {
        return false;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return true;
}

}  // namespace

void SharePresenter::setSyncLoop(const std::shared_ptr<SyncLoop>& loop) { installedLoop() = loop; }

bool SharePresenter::presentPrivateMasterSharingService(QWidget* parent, QWidget* anchor) {
    if (bringForward(openShareDialog())) {
        return true;
    }
    const std::shared_ptr<SyncLoop> loop = installedLoop().lock();
    if (!loop) {
        LOG_ERROR(QStringLiteral("No store"),
                  QStringLiteral("presentPrivateMasterSharingService(_:)"));
        return false;
    }
    const std::weak_ptr<SyncLoop> weakLoop = loop;
    const QPointer<QWidget> parentGuard(parent);
    const QPointer<QWidget> anchorGuard(anchor);
    return PrivateSharing(loop).presentPrivateMasterSharingService(
        [weakLoop, parentGuard, anchorGuard] {
            const auto loop = weakLoop.lock();
            if (!loop || bringForward(openShareDialog())) {
                return;
            }
            auto* dialog = new ShareDialog(loop, owningWindow(parentGuard));
            openShareDialog() = dialog;
            if (anchorGuard) {
                dialog->adjustSize();
                dialog->move(anchorGuard->mapToGlobal(QPoint(0, anchorGuard->height())));
            } else {
                LOG_ERROR(QStringLiteral("No anchoringView"),
                          QStringLiteral("anchoringView(for:showRelativeTo:preferredEdge:)"));
            }
            show(dialog);
        });
}

bool SharePresenter::canPresentPrivateMasterSharingService() {
    const std::shared_ptr<SyncLoop> loop = installedLoop().lock();
    return loop && loop->sync().canPresentPrivateMasterSharingService();
}

bool SharePresenter::presentAcceptInvitation(QWidget* parent) {
    if (bringForward(openAcceptDialog())) {
        return true;
    }
    const std::shared_ptr<SyncLoop> loop = installedLoop().lock();
    if (!loop) {
        return false;
    }
    auto* dialog = new AcceptInvitationDialog(loop->store(), owningWindow(parent));
    openAcceptDialog() = dialog;
    show(dialog);
    return true;
}

ShareDialog* SharePresenter::shareDialog() { return openShareDialog(); }

AcceptInvitationDialog* SharePresenter::acceptInvitationDialog() { return openAcceptDialog(); }
