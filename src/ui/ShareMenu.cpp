#include "ui/ShareMenu.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/usernotifications/SessionBus.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

ShareMenu::ShareMenu(const QUrl& file, Services services, QWidget* parent)
    : QMenu(parent), m_file(file), m_services(std::move(services)) {
    if (!m_services.openUrl) {
        m_services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    if (!m_services.startProgram) {
        m_services.startProgram = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    if (!m_services.setClipboard) {
        m_services.setClipboard = [](QMimeData* data) {
            QApplication::clipboard()->setMimeData(data);
        };
    }
    setTitle(localized(QStringLiteral("EXPORT")));
    setAccessibleName(localized(QStringLiteral("EXPORT")));
    m_open = addAction(localized(QStringLiteral("OPEN WITH DEFAULT APPLICATION")), this,
                       [this] { openWithDefaultProgram(); });
    m_show = addAction(localized(QStringLiteral("SHOW IN FILE MANAGER")), this,
                       [this] { showInFileManager(); });
    m_copy = addAction(localized(QStringLiteral("COPY FILE")), this, [this] { copyToClipboard(); });
    addSeparator();
    m_email =
        addAction(localized(QStringLiteral("SEND BY E-MAIL")), this, [this] { sendByEmail(); });
}

void ShareMenu::openWithDefaultProgram() {
    if (!m_services.openUrl(m_file)) {
        LOG_ERROR(QStringLiteral("Unable to open file"),
                  QStringLiteral("openWithDefaultProgram()"));
    }
}

void ShareMenu::showInFileManager() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{m_file.toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = usernotifications::sessionBus();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_file.toLocalFile()).absolutePath());
    const auto openFolder = [open = m_services.openUrl, folder] {
        if (!open(folder)) {
            LOG_ERROR(QStringLiteral("Unable to open folder"),
                      QStringLiteral("showInFileManager()"));
        }
    };
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, openFolder](QDBusPendingCallWatcher*) {
                if (watcher->isError()) {
                    openFolder();
                }
                watcher->deleteLater();
            });
}

std::unique_ptr<QMimeData> ShareMenu::clipboardItem(const QUrl& file) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({file});
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + file.toEncoded());
    data->setText(file.toLocalFile());
    return data;
}

void ShareMenu::copyToClipboard() { m_services.setClipboard(clipboardItem(m_file).release()); }

QStringList ShareMenu::emailArguments(const QUrl& file) {
    return {QStringLiteral("--attach"), file.toLocalFile()};
}

void ShareMenu::sendByEmail() {
    if (!m_services.startProgram(QStringLiteral("xdg-email"), emailArguments(m_file))) {
        LOG_ERROR(QStringLiteral("Unable to start xdg-email"), QStringLiteral("sendByEmail()"));
    }
}
