#pragma once

// Shared by the fuzz targets: quiet logs, a private home for every folder the
// code under test may touch, the pinned environment, and the framing of
// inputs made of several parts.

#include "platform/foundation/Log.h"
#include "platform/foundation/Environment.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace fuzzsupport {

inline void silenceLogs() {
    logoutput::setWriter([](std::string_view) {});
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Points HOME and the XDG folders at a fresh folder of the process (in
// memory where the system offers it), so that nothing of the user's is read
// or written; the folder's path.
inline QString usePrivateFolders() {
    const char* base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
    QByteArray folder = QByteArray(base) + "/corvinta-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        fail("no scratch folder");
    }
    for (const char* name : {"config", "data", "cache", "runtime", "home"}) {
        QDir(QString::fromLocal8Bit(folder)).mkpath(QString::fromLatin1(name));
    }
    const auto point = [&folder](const char* variable, const char* name) {
        const QByteArray path = folder + '/' + name;
        ::setenv(variable, path.constData(), 1);
    };
    point("HOME", "home");
    point("XDG_CONFIG_HOME", "config");
    point("XDG_DATA_HOME", "data");
    point("XDG_CACHE_HOME", "cache");
    point("XDG_RUNTIME_DIR", "runtime");
    ::chmod((folder + "/runtime").constData(), 0700);
    return QString::fromLocal8Bit(folder);
}

// The environment the tests pin (en_US, Europe/Berlin, Monday first, a fixed
// now), for the life of the process.
inline void pinEnvironment() {
    static std::unique_ptr<foundation::ScopedEnvironment> environment =
        std::make_unique<foundation::ScopedEnvironment>();
}

// Inputs of several parts separate them by this line; a missing part reads
// as empty.
inline QByteArray partSeparator() { return QByteArrayLiteral("\n--8<--\n"); }

inline QByteArrayList splitParts(const QByteArray& input, qsizetype count) {
    QByteArrayList parts;
    qsizetype position = 0;
    while (parts.size() + 1 < count) {
        const qsizetype next = input.indexOf(partSeparator(), position);
        if (next < 0) {
            break;
        }
        parts.append(input.mid(position, next - position));
        position = next + partSeparator().size();
    }
    parts.append(input.mid(position));
    while (parts.size() < count) {
        parts.append(QByteArray());
    }
    return parts;
}

inline QByteArray joinParts(const QByteArrayList& parts) { return parts.join(partSeparator()); }

}  // namespace fuzzsupport
