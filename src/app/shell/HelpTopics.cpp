#include "app/shell/HelpTopics.h"

#include "app/common/AppLinks.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/PropertyListSerialization.h"

#include <QFile>

#include <algorithm>

using foundation::PlistValue;

HelpTopicsBySearchString readHelpTopics(const QString& path) {
    HelpTopicsBySearchString result;
    if (path.isEmpty() || !QFile::exists(path)) {
        printLine(QStringLiteral("No path for HelpTopicsList.plist"));
        return result;
    }
    QFile file(path);
    std::optional<PlistValue> tree;
    if (file.open(QIODevice::ReadOnly)) {
        tree = foundation::PropertyListSerialization::decode(file.readAll());
    }
    const foundation::PlistDictionary* entries = tree ? tree->dictionary() : nullptr;
    const bool allDictionaries =
        entries && std::all_of(entries->begin(), entries->end(),
                               [](const auto& entry) { return entry.second.isDictionary(); });
    if (!allDictionaries) {
        printLine(QStringLiteral("No dictionary for: ") + path);
        return result;
    }
    for (const auto& [webpageId, value] : *entries) {
        const PlistValue* title = value.value(QStringLiteral("title"));
        const PlistValue* searchStrings = value.value(QStringLiteral("searchStrings"));
        const std::optional<QString> titleText = title ? title->toText() : std::nullopt;
        const foundation::PlistArray* strings = searchStrings ? searchStrings->array() : nullptr;
        const bool allTexts =
            strings && std::all_of(strings->begin(), strings->end(),
                                   [](const PlistValue& item) { return item.isText(); });
        if (!titleText || !allTexts) {
            printLine(QStringLiteral("Invalid value in dictionary read from HelpTopicsList.plist"));
            continue;
        }
        for (const PlistValue& searchString : *strings) {
            result[*searchString.toText()].append(HelpTopic{webpageId, *titleText});
        }
    }
    return result;
}

HelpTopicsBySearchString readBundledHelpTopics() {
    return readHelpTopics(QStringLiteral(":/help/HelpTopicsList.plist"));
}

QList<HelpTopic> searchHelpTopics(const HelpTopicsBySearchString& topics, const QString& text) {
    QList<HelpTopic> found;
    if (text.isEmpty()) {
        return found;
    }
    for (auto it = topics.cbegin(); it != topics.cend(); ++it) {
        if (!it.key().contains(text, Qt::CaseSensitive)) {
            continue;
        }
        for (const HelpTopic& topic : it.value()) {
            if (!found.contains(topic)) {
                found.append(topic);
            }
        }
    }
    return found;
}

QUrl helpTopicURL(const HelpTopic& topic, const SettingsStore& store) {
    return supportPageURL(topic.webpageId, store);
}
