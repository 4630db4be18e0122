/*
 * Formats log entries and sends each one as a single UTF-8 block, either to a replaceable writer
 * or, when none is set, to standard output followed by a flush. One mutex serialises writes and
 * writer changes, so entries never interleave.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& writerMutex() {
    static std::mutex mutex;
    return mutex;
}

logoutput::Writer& currentWriter() {
    static logoutput::Writer writer;
    return writer;
}

void write(const QString& entry) {
    const QByteArray bytes = entry.toUtf8();
    // The writer is called with the mutex held, so it must not log itself; the UTF-8 conversion
    // happens before locking to keep the lock short.
    std::lock_guard lock(writerMutex());
    if (currentWriter()) {
        currentWriter()(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

namespace logoutput {

void setWriter(Writer writer) {
    std::lock_guard lock(writerMutex());
    currentWriter() = std::move(writer);
}

// Drops trailing slashes except on a lone "/": "src/a/Log.cpp" gives "Log.cpp", "dir/" gives
// "dir", and a path without a slash comes back whole.
QString fileName(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0 || trimmed == QStringLiteral("/")) {
        return trimmed;
    }
    return trimmed.mid(slash + 1);
}

}  // namespace logoutput

void logError(const QString& message, const QString& function, const char* file, int line) {
    write(QStringLiteral("Error in <") + logoutput::fileName(QString::fromUtf8(file)) +
          QStringLiteral("> ") + function + QStringLiteral(" [#") + QString::number(line) +
          QStringLiteral("] ") + message + QStringLiteral("\n\n"));
}

void logWarning(const QString& message, const QString& function, const char* file, int line) {
    write(QStringLiteral("<") + logoutput::fileName(QString::fromUtf8(file)) + QStringLiteral(">: ") +
          function + QStringLiteral(" [#") + QString::number(line) + QStringLiteral("] ") + message +
          QStringLiteral("\n\n"));
}

void printLine(const QString& text) { write(text + QStringLiteral("\n")); }
