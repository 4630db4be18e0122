/*
 * Compiles in the bundle version from a macro, with empty text as the fallback, and derives the
 * reported version from it.
 */
#include "core/AppVersion.h"

#ifndef CORVINTA_BUNDLE_VERSION
#define CORVINTA_BUNDLE_VERSION ""
#endif

QString bundleVersion() { return QStringLiteral(CORVINTA_BUNDLE_VERSION); }

QString appVersion(const QString& bundleVersionText) {
    const QString bundle = bundleVersionText.isEmpty() ? QStringLiteral("0") : bundleVersionText;
    return bundle + QStringLiteral(".1");
}

QString appVersion() { return appVersion(bundleVersion()); }
