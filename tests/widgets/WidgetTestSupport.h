#pragma once

// Payload files and records for the widget tests: the group folder of the
// test's own data folder, payload records made by hand, and raw files placed
// where the widgets read.

#include "payloads/WidgetPayload.h"

#include "core/ApplicationFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace widgettest {

inline QString groupPath() {
    return QFileInfo(*ApplicationFolders::applicationSupportPath()).path() +
           QStringLiteral("/group.tovquel.widgetkit");
}

// Empties the group folder (made again on the next use).
inline void clearGroup() { QDir(groupPath()).removeRecursively(); }

inline void writeGroupFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(groupPath());
    QFile file(groupPath() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline WidgetPersonPayload person(const QString& identifier, CustodyPersonType type,
                                  const QString& nick, qint64 colorIndex) {
    WidgetPersonPayload result;
    result.identifier = identifier;
    result.type = type;
    result.nick = nick;
    result.colorEncoded.index = colorIndex;
    return result;
}

inline WidgetEventPayload event(const QString& identifier, CustodyEventType type,
                                foundation::Date from, foundation::Date to,
                                const QString& caregiver = QStringLiteral("C1"),
                                const QStringList& beneficiaries = {QStringLiteral("B1")}) {
    WidgetEventPayload result;
    result.identifier = identifier;
    result.type = type;
    result.status = CustodyEventStatus::planned;
    result.title = QStringLiteral("Event ") + identifier;
    result.caregiver = caregiver;
    result.beneficiaries = beneficiaries;
    result.plannedDateFrom = result.dateFrom = from;
    result.plannedDateTo = result.dateTo = to;
    return result;
}

// Two caregivers and two children with distinct palette colours.
inline std::vector<WidgetPersonPayload> family() {
    return {person(QStringLiteral("C1"), CustodyPersonType::caregiver, QStringLiteral("Dad"), 8),
            person(QStringLiteral("C2"), CustodyPersonType::caregiver, QStringLiteral("Mum"), 6),
            person(QStringLiteral("B1"), CustodyPersonType::child, QStringLiteral("Ann"), 4),
            person(QStringLiteral("B2"), CustodyPersonType::child, QStringLiteral("Ben"), 2)};
}

}  // namespace widgettest
