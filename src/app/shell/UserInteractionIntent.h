#pragma once

// What a link of the application's own scheme "corvinta2" asks for.
//
//   showCustodyEvent             corvinta2://show?…ceid=<event identifier>…
//   showCalendar                 corvinta2://calendar
//   showReminders                corvinta2://reminders
//   importMigratedVrlxFile       corvinta2://import      (never performed)
//   importExternalVrlxFile       a file URL ending ".vrlx" (never performed)
//   promptForRatingIfApplicable  no URL
//
// Recognition is pure: it never opens anything and never touches the store.

#include "core/StoredCode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

enum class UserInteractionIntent {
    showCustodyEvent,
    showCalendar,
    showReminders,
    importMigratedVrlxFile,
    importExternalVrlxFile,
    promptForRatingIfApplicable,
};

template <>
struct StoredCodes<UserInteractionIntent> {
    static constexpr std::string_view typeName = "UserInteractionIntent";
    static constexpr CodeEntry<UserInteractionIntent> entries[] = {
        {UserInteractionIntent::showCustodyEvent, "showCustodyEvent", "showCustodyEvent"},
        {UserInteractionIntent::showCalendar, "showCalendar", "showCalendar"},
        {UserInteractionIntent::showReminders, "showReminders", "showReminders"},
        {UserInteractionIntent::importMigratedVrlxFile, "importMigratedVrlxFile",
         "importMigratedVrlxFile"},
        {UserInteractionIntent::importExternalVrlxFile, "importExternalVrlxFile",
         "importExternalVrlxFile"},
        {UserInteractionIntent::promptForRatingIfApplicable, "promptForRatingIfApplicable",
         "promptForRatingIfApplicable"},
    };
};

// The first case the URL matches, in declaration order; none otherwise.
std::optional<UserInteractionIntent> userInteractionIntent(const QUrl& url);

// The links among a start's arguments (what the launcher's "%u" hands
// over); a file path becomes a file URL. Options ("-x") are skipped.
QList<QUrl> urlsFromArguments(const QStringList& arguments);

// The "ceid" value of a show link's query ("+" reads as a blank, escapes are
// decoded); none when the query cannot be read or has no "ceid".
std::optional<QString> custodyEventIdentifier(const QUrl& url);
