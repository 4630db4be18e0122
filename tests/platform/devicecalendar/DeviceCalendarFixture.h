#pragma once

// A calendars root in a temporary folder, with helpers that write calendar
// folders and ".ics" files, and the lines the store reports.

#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

class DeviceCalendarFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath("calendars");
        QDir().mkpath(root);
        devicecalendar::EventStore::setProblemReporter(
            [this](const QString& message, const QString&, const char*, int) {
                std::lock_guard lock(mutex);
                problems.append(message);
            });
    }
    void TearDown() override { devicecalendar::EventStore::setProblemReporter({}); }

    QString makeCalendar(const QString& relativePath, const QString& displayName = {},
                         const QString& color = {}) {
        const QString path = root + '/' + relativePath;
        QDir().mkpath(path);
        if (!displayName.isEmpty()) {
            writeFile(path + "/displayname", displayName.toUtf8());
        }
        if (!color.isEmpty()) {
            writeFile(path + "/color", color.toUtf8());
        }
        return path;
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // One VCALENDAR around the given VEVENT lines (CRLF line ends).
    static QByteArray calendarText(const QStringList& lines) {
        QStringList all{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test//Test//EN"};
        all += lines;
        all += "END:VCALENDAR";
        return (all.join("\r\n") + "\r\n").toUtf8();
    }

    QStringList reportedProblems() {
        std::lock_guard lock(mutex);
        return problems;
    }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    QString root;
    std::mutex mutex;
    QStringList problems;
};
