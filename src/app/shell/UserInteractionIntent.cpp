#include "app/shell/UserInteractionIntent.h"

#include "core/QueryString.h"

#include <QDir>

namespace {

const QString scheme = QStringLiteral("corvinta2");

}  // namespace

QList<QUrl> urlsFromArguments(const QStringList& arguments) {
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1) {
            urls.append(url);
        } else {
            urls.append(QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument)));
        }
    }
    return urls;
}

std::optional<QString> custodyEventIdentifier(const QUrl& url) {
    if (!url.hasQuery()) {
        return std::nullopt;
    }
    const std::optional<QueryDictionary> query = queryDictionary(url.query(QUrl::FullyEncoded));
    if (!query || !query->contains(QStringLiteral("ceid"))) {
        return std::nullopt;
    }
    return query->value(QStringLiteral("ceid"));
}

std::optional<UserInteractionIntent> userInteractionIntent(const QUrl& url) {
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (url.isLocalFile()) {
        if (url.fileName().endsWith(QStringLiteral(".vrlx"))) {
            return UserInteractionIntent::importExternalVrlxFile;
        }
        return std::nullopt;
    }
    if (url.scheme() != scheme) {
        return std::nullopt;
    }
    const QString host = url.host();
    if (host == QLatin1String("show")) {
        if (custodyEventIdentifier(url)) {
            return UserInteractionIntent::showCustodyEvent;
        }
        return std::nullopt;
    }
    if (host == QLatin1String("calendar")) {
        return UserInteractionIntent::showCalendar;
    }
    if (host == QLatin1String("reminders")) {
        return UserInteractionIntent::showReminders;
    }
    if (host == QLatin1String("import")) {
        return UserInteractionIntent::importMigratedVrlxFile;
    }
    return std::nullopt;
}
