#include "app/preferences/CloudSyncPaneModel.h"

#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/IcuText.h"
#include "sync/CloudKitStoreSync.h"

#include <QStringList>

#include <unicode/brkiter.h>

#include <memory>
#include <string>

using Status = CloudKitStore::StoreStatus;

bool isProblemStatus(Status status) {
    switch (status) {
        case Status::invalidUserName:
        case Status::invalidAppVersion:
        case Status::failedToStartOver:
        case Status::cloudDataLost:
        case Status::failedToShare:
            return true;
        default:
            return false;
    }
}

bool allowsTurningOn(Status status) {
    return status == Status::idle || status == Status::invalidUserName ||
           status == Status::invalidAppVersion;
}

bool allowsSharing(Status status) {
    return status == Status::idle || status == Status::failedToStartOver ||
           status == Status::failedToShare;
}

namespace {

QString joined(const QStringList& sentences) { return sentences.join(QLatin1Char(' ')); }

// The user-perceived characters (grapheme clusters) of the text.
QStringList graphemes(const QString& text) {
    QStringList result;
    // Making an iterator is costly; the pane refreshes often. One per thread
    // and locale.
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    thread_local std::string iteratorLocale;
    const icu::Locale locale = foundation::Environment::locale().icuLocale();
    if (!iterator || iteratorLocale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createCharacterInstance(locale, status));
        if (U_FAILURE(status)) {
            iterator.reset();
        }
        iteratorLocale = locale.getName();
    }
    if (!iterator) {
        for (const QChar character : text) {
            result.append(character);
        }
        return result;
    }
    // The iterator reads the text in place: it lives as long as the iterator.
    thread_local icu::UnicodeString icuText;
    icuText = foundation::icutext::toIcu(text);
    iterator->setText(icuText);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        result.append(text.mid(start, end - start));
    }
    return result;
}

QString upperCased(const QString& text) {
    icu::UnicodeString icuText = foundation::icutext::toIcu(text);
    const icu::Locale locale = foundation::Environment::locale().icuLocale();
    icuText.toUpper(locale);
    return foundation::icutext::fromIcu(icuText);
}

}  // namespace

QString displayedLinkedUserName(const std::optional<QString>& linkedUserName) {
    if (!linkedUserName) {
        return localized(QStringLiteral("UNKNOWN / USER ID"));
    }
    QString name = *linkedUserName;
    name.remove(QLatin1Char('_'));
    const QStringList characters = graphemes(name);
    const QStringList first = characters.mid(0, 4);
    const QStringList last = characters.mid(std::max<qsizetype>(0, characters.size() - 6));
    return upperCased(first.join(QString()) + QStringLiteral("***") + last.join(QString()));
}

TurnOnAlertTexts turnOnAlertTexts(bool hasOwnedContent) {
    if (hasOwnedContent) {
        return {localized(QStringLiteral(
                    "DATA STORED ON THIS DEVICE WILL BE UPLOADED AND MERGED WITH ICLOUD DATA")),
                localized(QStringLiteral("MERGE"))};
    }
    return {localized(QStringLiteral("USE ICLOUD TO BACKUP, SYNCHRONIZE AND SHARE YOUR DATA")),
            localized(QStringLiteral("TURN ON"))};
}

CloudSyncPaneState cloudSyncPaneState(const CloudSyncPaneFacts& facts) {
    const bool T = facts.synchronizationTurnedOff;
    const bool L = facts.lockedForSyncLoop;
    const bool C = facts.connectedToNetwork;
    const Status S = facts.storeStatus;
    CloudSyncPaneState state;
    state.progressIndicatorVisible = L;

    const std::optional<QString> accountIssue = CloudKitStoreSync::accountIssueMessage(S);
    if (T && accountIssue) {
        state.statusRow = 1;
        state.retryTitle = localized(QStringLiteral("SIGN IN..."));
        state.retryAction = CloudSyncRetryAction::signIn;
        state.retryEnabled = !L;
        state.retryMessage = *accountIssue;
    } else if (!isProblemStatus(S) && !facts.lastSyncErrorDescription) {
        state.statusRow = 2;
        state.retryTitle = localized(QStringLiteral("SYNCHRONIZE"));
        state.retryAction = CloudSyncRetryAction::initializeSync;
        state.retryEnabled = C && !T && !L;
        QStringList sentences;
        if (!C) {
            sentences.append(localized(QStringLiteral("NO INTERNET ACCESS / SENTENCE")));
        }
        if (facts.lastCorrectSyncDateText) {
            sentences.append(
                localized(QStringLiteral("LAST SYNC: [DATE]"),
                          {{QStringLiteral("[DATE]"), *facts.lastCorrectSyncDateText}}));
        }
        state.retryMessage = joined(sentences);
    } else if (S == Status::invalidUserName) {
        state.statusRow = 3;
        state.retryTitle = localized(QStringLiteral("CHECK APPLE ID..."));
        state.retryAction = CloudSyncRetryAction::signIn;
        state.retryEnabled = !L;
        state.retryMessage = localized(QStringLiteral("INVALID APPLE ID / SUBTITLE"));
    } else if (S == Status::cloudDataLost) {
        state.statusRow = 4;
        state.retryTitle = localized(QStringLiteral("FIX ISSUE"));
        state.retryAction = CloudSyncRetryAction::cloudDataLost;
        state.retryEnabled = !L;
        state.retryMessage = localized(QStringLiteral(
            "ICLOUD DATABASE LOST. CHOOSE WHAT TO DO WITH DATA STORED ON THIS DEVICE"));
    } else if (S == Status::invalidAppVersion) {
        state.statusRow = 5;
        state.retryTitle = localized(QStringLiteral("CHECK FOR UPDATES"));
        state.retryAction = CloudSyncRetryAction::openAppStore;
        state.retryEnabled = true;
        state.retryMessage = localized(
            QStringLiteral("SYNC SUSPENDED / ICLOUD SYNC REQUIRES COMPATIBLE APP VERSIONS"));
    } else {
        state.statusRow = 6;
        state.retryTitle = localized(QStringLiteral("SYNCHRONIZE"));
        state.retryAction = CloudSyncRetryAction::initializeSync;
        state.retryEnabled = C && !T && !L;
        QStringList sentences;
        if (!C) {
            sentences.append(localized(QStringLiteral("NO INTERNET ACCESS / SENTENCE")));
        }
        if (S == Status::failedToStartOver) {
            sentences.append(localized(QStringLiteral("FAILED TO DELETE DATA / SENTENCE")));
        }
        if (S == Status::failedToShare) {
            sentences.append(
                localized(QStringLiteral("FAILED TO CHANGE SHARING SETTINGS / SENTENCE")));
        }
        if (facts.quotaExceededSyncError) {
            sentences.append(localized(QStringLiteral("ICLOUD STORAGE IS FULL / MESSAGE")));
            sentences.append(
                localized(QStringLiteral("TO MANAGE ICLOUD STORAGE / EXPLANATION MACOS")));
        } else if (facts.lastSyncErrorDescription) {
            sentences.append(*facts.lastSyncErrorDescription);
        }
        state.retryMessage = joined(sentences);
    }

    if (!T) {
        state.turnOnOffTitle = localized(QStringLiteral("TURN OFF ICLOUD SYNC"));
        state.turnOnOffAction = CloudSyncTurnAction::turnOff;
        state.turnOnOffEnabled = !L;
        state.turnOnOffMessage = localized(QStringLiteral(
            "TURNING OFF SYNCHRONIZATION PAUSES SYNCING CHANGES BETWEEN ICLOUD AND THIS DEVICE"));
    } else {
        state.turnOnOffTitle = localized(QStringLiteral("TURN ON ICLOUD SYNC"));
        state.turnOnOffAction = CloudSyncTurnAction::turnOn;
        state.turnOnOffEnabled = !L && allowsTurningOn(S);
        state.turnOnOffMessage =
            localized(QStringLiteral("USE ICLOUD TO BACKUP, SYNCHRONIZE AND SHARE YOUR DATA"));
    }

    QString line = localized(QStringLiteral("USER ID")) + QStringLiteral(": ") +
                   displayedLinkedUserName(facts.linkedUserName);
    if (facts.uploadableObjectsCount > 0) {
        line += QStringLiteral(" (") +
                localizedStringWithFormat(localized(QStringLiteral("%d RECORD(S)")),
                                          {facts.uploadableObjectsCount}) +
                QStringLiteral(")");
    }
    state.linkedUserLine = line;
    state.sharingEnabled = allowsSharing(S) && !L && !T;
    return state;
}
