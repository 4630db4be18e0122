#include "app/common/UserLinkOpener.h"

#include "core/CustodyEvent.h"
#include "platform/foundation/Log.h"

UserLinkOpener::UserLinkOpener(Services services) : m_services(std::move(services)) {}

bool UserLinkOpener::isOpenable(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == CustodyEvent::showURLScheme();
}

bool UserLinkOpener::openUrl(const QUrl& url) {
    if (!isOpenable(url)) {
        LOG_ERROR(QStringLiteral("Refused to open a link of scheme \"") + url.scheme().left(32) +
                      QLatin1Char('"'),
                  QStringLiteral("openUrl(_:)"));
        if (m_services.beep) {
            m_services.beep();
        }
        return false;
    }
    if (url.scheme().toLower() == CustodyEvent::showURLScheme()) {
        if (!m_services.openApplicationLink) {
            LOG_ERROR(QStringLiteral("No openApplicationLink"), QStringLiteral("openUrl(_:)"));
            return false;
        }
        m_services.openApplicationLink(url);
        return true;
    }
    if (!m_services.desktop) {
        LOG_ERROR(QStringLiteral("No desktop"), QStringLiteral("openUrl(_:)"));
        return false;
    }
    return m_services.desktop->openUrl(url);
}
