#include "app/common/ShellInterfaces.h"

#include "platform/foundation/Log.h"

#include <QDesktopServices>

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

bool DesktopUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
