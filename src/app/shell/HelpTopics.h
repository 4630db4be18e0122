#pragma once

// The help topics of the Help menu's search, read from the property list
// "HelpTopicsList": a dictionary keyed by web-page identifier, each value a
// dictionary with "title" (text) and "searchStrings" (list of texts).

#include "core/SettingsStore.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

struct HelpTopic {
    QString webpageId;
    QString title;

    bool operator==(const HelpTopic&) const = default;
};

using HelpTopicsBySearchString = QMap<QString, QList<HelpTopic>>;

// The topics of the property list at the path; empty (with a printed line)
// when there is none or it cannot be read. Damaged entries are skipped.
HelpTopicsBySearchString readHelpTopics(const QString& path);
// The list shipped with the program.
HelpTopicsBySearchString readBundledHelpTopics();

// The topics whose search strings hold the text (literal, case-sensitive),
// each once, in no particular order.
QList<HelpTopic> searchHelpTopics(const HelpTopicsBySearchString& topics, const QString& text);

// The support page at the topic's section.
QUrl helpTopicURL(const HelpTopic& topic, const SettingsStore& store = SettingsStore::standard());
