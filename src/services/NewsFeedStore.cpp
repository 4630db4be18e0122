/*
 * Reads the cached news feed property list, turns its "items" entries into NewsFeedItem values and
 * keeps those that fit the running language, application version and system version. The
 * constructor runs the chain localNewsFeedDictionary, newsFeedDictionary, newsFeedItems and
 * itemsMatchingEnvironment; a failure at any step leaves the stored list empty. The static helpers
 * take all their inputs as arguments, so each can be called on its own with a given file,
 * dictionary or version. Items also convert back to property lists under the same keys the reader
 * expects.
 */
#include "services/NewsFeedStore.h"

#include "core/AppGroupContainer.h"
#include "core/AppVersion.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"

#include <QFile>
#include <QRegularExpression>

using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// A pointer into the dictionary, null when the key is absent; it is valid only while the
// dictionary lives.
const PlistValue* entry(const PlistDictionary& dictionary, const char* key) {
    const auto found = dictionary.find(QString::fromUtf8(key));
    return found == dictionary.end() ? nullptr : &found->second;
}

std::optional<QString> text(const PlistDictionary& dictionary, const char* key) {
    const PlistValue* value = entry(dictionary, key);
    // A present value that toText cannot read as text also gives none.
    return value ? value->toText() : std::nullopt;
}

std::optional<Date> date(const PlistDictionary& dictionary, const char* key) {
    const PlistValue* value = entry(dictionary, key);
    return value ? value->toDate() : std::nullopt;
}

std::optional<QUrl> url(const PlistDictionary& dictionary, const char* key) {
    const std::optional<QString> value = text(dictionary, key);
    if (!value) {
        return std::nullopt;
    }
    // Parsed strictly: a string that fails strict parsing, or an empty one, counts as absent
    // rather than as an empty URL.
    const QUrl parsed(*value, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

// --- items

std::optional<NewsFeedItem> NewsFeedItem::fromDictionary(const PlistDictionary& dictionary) {
    // The four required keys are checked in this order and only the first missing one is logged; a
    // dictionary lacking both title and dateCreated logs just "No title".
    NewsFeedItem item;
    const std::optional<QString> identifier = text(dictionary, "identifier");
    if (!identifier) {
        printLine(QStringLiteral("Error in NewsFeedItem.init: No identifier"));
        return std::nullopt;
    }
    const std::optional<QString> title = text(dictionary, "title");
    if (!title) {
        printLine(QStringLiteral("Error in NewsFeedItem.init: No title"));
        return std::nullopt;
    }
    const std::optional<Date> created = date(dictionary, "dateCreated");
    if (!created) {
        printLine(QStringLiteral("Error in NewsFeedItem.init: No dateCreated"));
        return std::nullopt;
    }
    const std::optional<Date> modified = date(dictionary, "dateModified");
    if (!modified) {
        printLine(QStringLiteral("Error in NewsFeedItem.init: No dateModified"));
        return std::nullopt;
    }
    item.identifier = *identifier;
    item.title = *title;
    item.dateCreated = *created;
    item.dateModified = *modified;
    // Optional keys never fail the item: a missing or unreadable value simply stays none.
    item.minAppVersion = text(dictionary, "minAppVersion");
    item.minIOSVersion = text(dictionary, "minIOSVersion");
    item.minMacOSVersion = text(dictionary, "minMacOSVersion");
    item.maxAppVersion = text(dictionary, "maxAppVersion");
    item.maxIOSVersion = text(dictionary, "maxIOSVersion");
    item.maxMacOSVersion = text(dictionary, "maxMacOSVersion");
    item.remoteURL = url(dictionary, "remoteURL");
    item.remoteImageURL = url(dictionary, "remoteImageURL");
    item.language = text(dictionary, "language");
    item.subtitle = text(dictionary, "subtitle");
    item.genreTitle = text(dictionary, "genreTitle");
    item.genreColor = text(dictionary, "genreColor");
    return item;
}

std::optional<PlistValue> NewsFeedItem::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    fields.encode("identifier", identifier);
    fields.encode("title", title);
    fields.encode("dateCreated", dateCreated);
    fields.encode("dateModified", dateModified);
    fields.encodeIfPresent("minAppVersion", minAppVersion);
    fields.encodeIfPresent("maxAppVersion", maxAppVersion);
    fields.encodeIfPresent("minIOSVersion", minIOSVersion);
    fields.encodeIfPresent("maxIOSVersion", maxIOSVersion);
    fields.encodeIfPresent("minMacOSVersion", minMacOSVersion);
    fields.encodeIfPresent("maxMacOSVersion", maxMacOSVersion);
    // URLs are written as their encoded text, the form that fromDictionary reads back through
    // url().
    if (remoteURL) {
        fields.encode("remoteURL", QString::fromUtf8(remoteURL->toEncoded()));
    }
    if (remoteImageURL) {
        fields.encode("remoteImageURL", QString::fromUtf8(remoteImageURL->toEncoded()));
    }
    fields.encodeIfPresent("language", language);
    fields.encodeIfPresent("subtitle", subtitle);
    fields.encodeIfPresent("genreTitle", genreTitle);
    fields.encodeIfPresent("genreColor", genreColor);
    return fields.value();
}

std::optional<NewsFeedItem> NewsFeedItem::fromPropertyList(const PlistValue& value) {
    const PlistDictionary* dictionary = value.dictionary();
    // Anything other than a dictionary gives none without a log line.
    return dictionary ? fromDictionary(*dictionary) : std::nullopt;
}

// --- store

QUrl NewsFeedStore::newsFeedURL() {
    static const QUrl url(QStringLiteral("https://news.tovquel.com/newsfeed/newsfeed.plist"));
    return url;
}

NewsFeedStore::NewsFeedStore() {
    const std::optional<PlistDictionary> dictionary = localNewsFeedDictionary();
    if (!dictionary) {
        return;
    }
    const std::optional<std::vector<NewsFeedItem>> items = newsFeedItems(*dictionary);
    if (!items) {
        return;
    }
    QString language = foundation::Environment::locale().languageCode();
    // A locale without a language code falls back to "en", which then matches only items with no
    // language or with "en" in any case.
    if (language.isEmpty()) {
        language = QStringLiteral("en");
    }
    // Both bound checks are on, so an item outside either its minimum or its maximum versions is
    // dropped.
    m_itemsMatchingCurrentEnvironment = itemsMatchingEnvironment(
        *items, language, true, appVersion(), true, operatingSystemVersion());
}

std::optional<PlistDictionary> NewsFeedStore::localNewsFeedDictionary() const {
    const std::optional<QUrl> container = AppGroupContainer::containerURL(appGroupIdentifier());
    if (!container) {
        LOG_ERROR(QStringLiteral("No containerURL"), QStringLiteral("localNewsFeedDictionary()"));
        return std::nullopt;
    }
    // The cache path is the group container's local folder plus the last path component of the
    // feed URL.
    return newsFeedDictionary(QUrl::fromLocalFile(container->toLocalFile() + QLatin1Char('/') +
                                                  newsFeedURL().fileName()));
}

std::optional<PlistDictionary> NewsFeedStore::newsFeedDictionary(const QUrl& reading) {
    QFile file(reading.toLocalFile());
    std::optional<PlistValue> root;
    // A missing or unreadable file leaves root empty and ends in the same warning as a malformed
    // or non-dictionary root.
    if (file.open(QIODevice::ReadOnly)) {
        root = foundation::PropertyListSerialization::decode(file.readAll());
    }
    if (!root || !root->dictionary()) {
        LOG_WARNING(QStringLiteral("No news feed plist or unsupported format"),
                    QStringLiteral("newsFeedDictionary(reading:)"));
        return std::nullopt;
    }
    return *root->dictionary();
}

std::optional<std::vector<NewsFeedItem>> NewsFeedStore::newsFeedItems(
    const PlistDictionary& dictionary) {
    const PlistValue* value = entry(dictionary, "items");
    const foundation::PlistArray* array = value ? value->array() : nullptr;
    // One non-dictionary element rejects the whole array, while a dictionary that fails
    // fromDictionary only drops that item: [valid, missing title] yields one item, [valid, number]
    // yields none.
    const bool valid = array && std::all_of(array->begin(), array->end(), [](const auto& element) {
                           return element.isDictionary();
                       });
    if (!valid) {
        printLine(QStringLiteral("Error in NewsFeedStore: Invalid value for 'items' key"));
        return std::nullopt;
    }
    std::vector<NewsFeedItem> items;
    for (const PlistValue& element : *array) {
        if (std::optional<NewsFeedItem> item =
                NewsFeedItem::fromDictionary(*element.dictionary())) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

bool NewsFeedStore::itemMatchesEnvironment(const NewsFeedItem& item, const QString& languageCode,
                                           bool checkUpperBounds, const QString& appVersion,
                                           bool checkLowerBounds,
                                           const QString& operatingSystemVersion) {
    // Language compares case-insensitively; an item without a language matches every code.
    if (item.language && item.language->toLower() != languageCode.toLower()) {
        return false;
    }
    if (checkUpperBounds) {
        // An item goes when its maximum is lower than the running version, as
        // strings::isLowerVersion judges. Only the app and macOS fields are consulted; the iOS
        // fields are never read here, and the macOS bounds are compared with whatever system
        // version string is passed in.
        if (item.maxAppVersion && strings::isLowerVersion(*item.maxAppVersion, appVersion)) {
            return false;
        }
        if (item.maxMacOSVersion &&
            strings::isLowerVersion(*item.maxMacOSVersion, operatingSystemVersion)) {
            return false;
        }
    }
    if (checkLowerBounds) {
        // The minima mirror the maxima: the item goes when the running version is lower than its
        // minimum.
        if (item.minAppVersion && strings::isLowerVersion(appVersion, *item.minAppVersion)) {
            return false;
        }
        if (item.minMacOSVersion &&
            strings::isLowerVersion(operatingSystemVersion, *item.minMacOSVersion)) {
            return false;
        }
    }
    return true;
}

std::vector<NewsFeedItem> NewsFeedStore::itemsMatchingEnvironment(
    const std::vector<NewsFeedItem>& items, const QString& languageCode, bool checkUpperBounds,
    const QString& appVersion, bool checkLowerBounds, const QString& operatingSystemVersion) {
    // Input order is kept; matching items are copied.
    std::vector<NewsFeedItem> matching;
    for (const NewsFeedItem& item : items) {
        if (itemMatchesEnvironment(item, languageCode, checkUpperBounds, appVersion,
                                   checkLowerBounds, operatingSystemVersion)) {
            matching.push_back(item);
        }
    }
    return matching;
}

QString NewsFeedStore::operatingSystemVersion(const QString& osReleasePath) {
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QStringLiteral("0.0");
    }
    // Matches a line that starts with VERSION_ID=, an optional quote and digits; only major and
    // minor are captured, so "22.04" gives "22.04", "12" gives "12.0" and "1.2.3" gives "1.2". The
    // first matching line wins, and a value without leading digits never matches, ending in "0.0".
    static const QRegularExpression line(QStringLiteral(R"(^VERSION_ID=["']?(\d+)(?:\.(\d+))?)"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch()) {
            const QString minor =
                match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2);
            return match.captured(1) + QLatin1Char('.') + minor;
        }
    }
    return QStringLiteral("0.0");
}
