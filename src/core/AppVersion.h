#pragma once

// The version the application reports: the build's bundle version, one
// dotted number set in CMake and compiled in, followed by ".1". Records that
// this build writes carry content versions ("2.7.5.1" for events, "2.1.7.2"
// for persons) that are never newer than it, and none of its parts is 0, so
// version comparisons (isLowerVersion) stay exact.

#include <QString>

// The compiled-in bundle version, such as "2.7.5"; "" when the build set none.
QString bundleVersion();

// The bundle version followed by ".1"; a missing (empty) bundle version
// counts as "0", giving "0.1".
QString appVersion(const QString& bundleVersionText);
// The running build's version, such as "2.7.5.1".
QString appVersion();
