#pragma once

// The maker's news, read once from the cached feed "newsfeed.plist" in the
// group folder "group.tovquel.newsfeed": a property list whose "items" array
// holds one dictionary per item. The store keeps the items that suit the
// user's language, the application version and the system version (the
// "VERSION_ID" of /etc/os-release as "major.minor"), in feed order. Nothing
// downloads the feed or writes the cache here.

#include "platform/foundation/Date.h"
#include "platform/foundation/PlistValue.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct NewsFeedItem {
    QString identifier;
    QString title;
    foundation::Date dateCreated;
    foundation::Date dateModified;
    std::optional<QString> minAppVersion;
    std::optional<QString> maxAppVersion;
    std::optional<QString> minIOSVersion;
    std::optional<QString> maxIOSVersion;
    std::optional<QString> minMacOSVersion;
    std::optional<QString> maxMacOSVersion;
    std::optional<QUrl> remoteURL;
    std::optional<QUrl> remoteImageURL;
    std::optional<QString> language;
    std::optional<QString> subtitle;
    std::optional<QString> genreTitle;
    std::optional<QString> genreColor;

    // None, with its line, when a required key is missing or of the wrong
    // kind; optional values of the wrong kind are left out.
    static std::optional<NewsFeedItem> fromDictionary(
        const foundation::PlistDictionary& dictionary);

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<NewsFeedItem> fromPropertyList(const foundation::PlistValue& value);
    bool operator==(const NewsFeedItem&) const = default;
};

class NewsFeedStore {
public:
    static QString appGroupIdentifier() { return QStringLiteral("group.tovquel.newsfeed"); }
    // The feed's address; its last path component names the cache file.
    static QUrl newsFeedURL();

    // Reads the cache and keeps the items of the current environment.
    NewsFeedStore();

    const std::vector<NewsFeedItem>& itemsMatchingCurrentEnvironment() const {
        return m_itemsMatchingCurrentEnvironment;
    }
    bool fetchInProgress() const { return m_fetchInProgress; }

    // The cache file's root dictionary, or none (logged).
    std::optional<foundation::PlistDictionary> localNewsFeedDictionary() const;
    // The root dictionary of the property list in the file, or none (logged).
    static std::optional<foundation::PlistDictionary> newsFeedDictionary(const QUrl& reading);
    // The items of the root's "items" array, or none (with its line) when
    // there is no array of dictionaries.
    static std::optional<std::vector<NewsFeedItem>> newsFeedItems(
        const foundation::PlistDictionary& dictionary);

    static bool itemMatchesEnvironment(const NewsFeedItem& item, const QString& languageCode,
                                       bool checkUpperBounds, const QString& appVersion,
                                       bool checkLowerBounds,
                                       const QString& operatingSystemVersion);
    static std::vector<NewsFeedItem> itemsMatchingEnvironment(
        const std::vector<NewsFeedItem>& items, const QString& languageCode, bool checkUpperBounds,
        const QString& appVersion, bool checkLowerBounds, const QString& operatingSystemVersion);

    // "major.minor" of "VERSION_ID" in the os-release file ("12" reads as
    // "12.0"); "0.0" when the file or the entry is missing.
    static QString operatingSystemVersion(
        const QString& osReleasePath = QStringLiteral("/etc/os-release"));

private:
    std::vector<NewsFeedItem> m_itemsMatchingCurrentEnvironment;
    bool m_fetchInProgress = false;
};
