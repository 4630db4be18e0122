#include "app/common/AppLinks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace {

constexpr const char* linksDictionaryKey = "tovquel.appLinks";
constexpr const char* guideRelativePath = "corvinta2/en/support/index.html";

struct LinkDefault {
    AppLink link;
    const char* entryKey;
    const char* guideFragment;  // the default: the user guide at this section
};

constexpr std::array<LinkDefault, 4> linkDefaults{{
    {AppLink::downloadPage, "downloadPageURL", "download"},
    {AppLink::supportPage, "supportPageURL", ""},
    {AppLink::phoneAppStore, "phoneAppStoreURL", "phone-edition"},
    {AppLink::desktopAppStore, "desktopAppStoreURL", "download"},
}};

constexpr const char* supportEmailEntryKey = "supportEmailAddress";
constexpr const char* supportEmailDefault = "support@corvinta2.invalid";

std::optional<QString> storedEntry(const SettingsStore& store, const char* entryKey) {
    std::optional<QString> value = store.stringInDictionary(
        QString::fromLatin1(entryKey), QString::fromLatin1(linksDictionaryKey));
    if (value && value->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

QUrl userGuideURL() {
    QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                          QString::fromLatin1(guideRelativePath));
#ifdef CORVINTA_SOURCE_RESOURCES
    if (path.isEmpty()) {
        path = QStringLiteral(CORVINTA_SOURCE_RESOURCES "/help/en/support/index.html");
    }
#endif
    if (path.isEmpty()) {
        return QUrl::fromLocalFile(QStringLiteral("/usr/share/") +
                                   QString::fromLatin1(guideRelativePath));
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl appLinkURL(AppLink link, const SettingsStore& store) {
    for (const LinkDefault& entry : linkDefaults) {
        if (entry.link != link) {
            continue;
        }
        if (std::optional<QString> stored = storedEntry(store, entry.entryKey)) {
            const QUrl url(*stored, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative()) {
                return url;
            }
        }
        QUrl url = userGuideURL();
        if (*entry.guideFragment) {
            url.setFragment(QString::fromLatin1(entry.guideFragment));
        }
        return url;
    }
    return userGuideURL();
}

QString supportEmailAddress(const SettingsStore& store) {
    return storedEntry(store, supportEmailEntryKey)
        .value_or(QString::fromLatin1(supportEmailDefault));
}

QUrl supportPageURL(const QString& webpageId, const SettingsStore& store) {
    QUrl url = appLinkURL(AppLink::supportPage, store);
    url.setFragment(webpageId);
    return url;
}
