#include "app/common/ShellInterfaces.h"

#include "platform/foundation/Log.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool reportNotPresented(const QString& typeName, const QString& reason) {
    printLine(QStringLiteral("Error in ") + typeName +
              QStringLiteral(".beginPresentingInWindow: ") + reason);
    return false;
}

}  // namespace

WindowPresenterStandIn::WindowPresenterStandIn(QString typeName, QString reason)
    : m_typeName(std::move(typeName)), m_reason(std::move(reason)) {}

bool WindowPresenterStandIn::beginPresentingInWindow(QWidget*) {
    return reportNotPresented(m_typeName, m_reason);
}

bool CustodyEventPresenterStandIn::beginPresentingInWindow(const CustodyEvent&, QWidget*) {
    return reportNotPresented(QStringLiteral("CustodyEventViewController"),
                              QStringLiteral("No controller"));
}

bool WelcomePresenterStandIn::beginPresentingInWindow(QWidget*) {
    return reportNotPresented(QStringLiteral("WelcomeViewController"),
                              QStringLiteral("No existing controller. No new window"));
}

QString PrintableContentController::printableContentDidChangeNotification() {
    return QStringLiteral("tovquel.printableContentDidChangeNotification");
}

QString calendarViewTimeElapsedNotification() {
    return QStringLiteral("tovquel.calendarViewTimeElapsedNotification");
}

bool DesktopUrlOpener::isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return true;
    }
    const QString path = url.path().toLower();
    return url.isLocalFile() &&
           (path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm")));
}

bool DesktopUrlOpener::desktopHasWebBrowser() {
    for (const QString& entry :
         qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString program = entry.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!QStandardPaths::findExecutable(program).isEmpty()) {
            return true;
        }
    }
    if (const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        !query.isEmpty()) {
        for (const char* type : {"x-scheme-handler/https", "text/html"}) {
            QProcess process;
            process.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                                  QString::fromLatin1(type)});
            if (process.waitForFinished(3000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty()) {
                return true;
            }
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(1000);
            }
        }
    }
    for (const char* browser :
         {"x-www-browser", "gnome-www-browser", "firefox", "firefox-esr", "chromium",
          "chromium-browser", "google-chrome", "google-chrome-stable", "epiphany-browser",
          "epiphany", "konqueror", "falkon", "midori", "qutebrowser", "brave-browser", "vivaldi",
          "opera", "microsoft-edge"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty()) {
            return true;
        }
    }
    return false;
}

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    if (isWebPage(url) && !desktopHasWebBrowser()) {
        printLine(QStringLiteral("Error in DesktopUrlOpener.openUrl: No web browser for ") +
                  url.toString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
