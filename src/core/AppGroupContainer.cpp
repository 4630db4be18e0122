/*
 * Joins the identifier to the parent of the support folder (…/tovquel for …/tovquel/corvinta2) and
 * creates that folder. It accepts only single-name identifiers, so the path stays inside that
 * parent.
 */
#include "core/AppGroupContainer.h"

#include "core/ApplicationFolders.h"

#include <QDir>
#include <QFileInfo>

std::optional<QUrl> AppGroupContainer::containerURL(const QString& groupIdentifier) {
    const std::optional<QString> support = ApplicationFolders::applicationSupportPath();
    if (!support || !ApplicationFolders::isSingleComponent(groupIdentifier)) {
        return std::nullopt;
    }
    const QString path = QFileInfo(*support).path() + QLatin1Char('/') + groupIdentifier;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}
