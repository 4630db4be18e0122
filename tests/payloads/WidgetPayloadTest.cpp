#include "payloads/WidgetPayload.h"

#include "core/AppGroupContainer.h"
#include "core/ApplicationFolders.h"
#include "core/BerlinTime.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using berlintime::berlin;
using foundation::Date;
using foundation::PlistValue;

namespace {

class WidgetPayloadTest : public ::testing::Test {
public:
    void SetUp() override { QDir(groupPath()).removeRecursively(); }
    void TearDown() override {
        QFile::remove(groupPath());
        QDir(groupPath()).removeRecursively();
    }

    static QString groupPath() {
        return QFileInfo(*ApplicationFolders::applicationSupportPath()).path() +
               "/group.tovquel.widgetkit";
    }

    static CustodyPerson person(const QString& identifier, CustodyPersonType type,
                                const QString& nick) {
        CustodyPerson result = CustodyPerson::initNew(type);
        result.identifier = identifier;
        result.nick = nick;
        result.counterpartIdentifiers = QStringList{identifier};
        return result;
    }

    static CustodyEvent event(const QString& identifier) {
        CustodyEvent result = CustodyEvent::initNew(CustodyEventType::expense, identifier);
        result.status = CustodyEventStatus::planned;
        result.title = "Dentist";
        result.notes = "Bring the card";
        result.caregiver = "DAD";
        result.beneficiaries = {"ANN"};
        result.plannedDateFrom = result.dateFrom = berlin(2024, 5, 16, 10, 30);
        result.plannedDateTo = result.dateTo = berlin(2024, 5, 16, 11);
        result.plannedAmount = foundation::Decimal::parse("1234.5").value();
        return result;
    }

    // The file's tree as plistutil reads it back (converted to XML).
    static std::optional<PlistValue> readWithPlistutil(const QString& path) {
        QProcess tool;
        tool.start("plistutil", {"-i", path, "-o", "-", "-f", "xml"});
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
            ADD_FAILURE() << "plistutil failed: " << tool.readAllStandardError().toStdString();
            return std::nullopt;
        }
        return foundation::PropertyListSerialization::decode(tool.readAllStandardOutput());
    }

    foundation::ScopedEnvironment environment;
    std::vector<CustodyPerson> persons{person("DAD", CustodyPersonType::caregiver, "Dad"),
                                       person("ANN", CustodyPersonType::child, "Ann")};
};

TEST_F(WidgetPayloadTest, TheCalendarWidgetShowsSixteenWeeksFromTheEarlierStart) {
    struct Row {
        Date now;
        Date start;
        Date end;
    };
    const Row rows[] = {
        // The month's first day (Wed 1 May) is earlier than the previous week.
        {berlin(2024, 5, 16, 9), berlin(2024, 4, 29), berlin(2024, 8, 19)},
        // The previous week (from Mon 22 Apr) is earlier than the first.
        {berlin(2024, 5, 2, 9), berlin(2024, 4, 22), berlin(2024, 8, 12)},
    };
    CalendarSettings settings;
    settings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    for (const Row& row : rows) {
        const auto interval = CalendarWidgetPayload::widgetDateInterval(settings, row.now);
        ASSERT_TRUE(interval);
        EXPECT_EQ(interval->start(), row.start);
        EXPECT_EQ(interval->end(), row.end);
    }
}

TEST_F(WidgetPayloadTest, AnEventNamesOnlyListedPersonsWithItsAmountAndLink) {
    const WidgetEventPayload listed(event("E1"), persons);
    EXPECT_EQ(listed.caregiver, "DAD");
    EXPECT_EQ(listed.beneficiaries, QStringList{"ANN"});
    EXPECT_EQ(listed.dueAmountText, "1,234.50");
    EXPECT_EQ(listed.actionURL, QUrl("corvinta2://show?ceid=E1"));

    CustodyEvent care = event("E2");
    care.type = CustodyEventType::care;
    care.caregiver = "MUM";
    care.beneficiaries = {"DAD", "ANN"};
    care.plannedAmount = foundation::Decimal();
    const WidgetEventPayload unlisted(care, persons);
    EXPECT_EQ(unlisted.caregiver, "");
    EXPECT_EQ(unlisted.beneficiaries, QStringList({"DAD", "ANN"}));
    EXPECT_EQ(unlisted.dueAmountText, "0.00");
}

TEST_F(WidgetPayloadTest, FilesReadBackByPlistutilAndByTheWidgetsAsWritten) {
    CalendarWidgetPayload calendar;
    calendar.dateInterval = foundation::DateInterval(berlin(2024, 4, 29), berlin(2024, 8, 19));
    calendar.events = {WidgetEventPayload(event("E1"), persons)};
    for (const CustodyPerson& each : persons) {
        calendar.persons.push_back(WidgetPersonPayload::fromPerson(each));
    }
    WidgetEventPayload withoutURL = calendar.events[0];
    withoutURL.actionURL.reset();
    calendar.events.push_back(withoutURL);
    calendar.saveToAppGroup();
    RemindersWidgetPayload reminders;  // nothing planned, nobody listed
    reminders.saveToAppGroup();

    EXPECT_EQ(CalendarWidgetPayload::load(), calendar);
    EXPECT_EQ(RemindersWidgetPayload::load(), reminders);
    EXPECT_EQ(QDir(groupPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"calendar.plist", "reminders.plist"}));

    const std::optional<PlistValue> tree = readWithPlistutil(groupPath() + "/calendar.plist");
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, *calendar.toPropertyList());
    // No first weekday: an empty settings dictionary; no link: 12 keys.
    EXPECT_EQ(*tree->value("calendarSettings"), PlistValue(foundation::PlistDictionary{}));
    const auto& events = *tree->value("events")->array();
    EXPECT_EQ(events[0].dictionary()->size(), 13u);
    EXPECT_EQ(events[1].dictionary()->size(), 12u);
    EXPECT_EQ(
        readWithPlistutil(groupPath() + "/reminders.plist"),
        PlistValue(foundation::PlistDictionary{{"events", PlistValue(foundation::PlistArray{})},
                                               {"persons", PlistValue(foundation::PlistArray{})}}));
}

TEST_F(WidgetPayloadTest, FailedWritesPrintTheirLinesAndKeepWhatWasThere) {
    // Something else in the file's place: the write fails, nothing is lost.
    QDir().mkpath(groupPath() + "/reminders.plist");
    {
        LogCapture log;
        RemindersWidgetPayload().saveToAppGroup();
        EXPECT_EQ(log.text(),
                  "Error in RemindersWidgetPayload.saveToAppGroup(): Unable to write encoded "
                  "data to file://" +
                      groupPath().toStdString() + "/reminders.plist\n");
    }
    EXPECT_TRUE(QFileInfo(groupPath() + "/reminders.plist").isDir());

    // No group folder at all.
    QDir(groupPath()).removeRecursively();
    QFile blocker(groupPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    CalendarWidgetPayload().saveToAppGroup();
    EXPECT_EQ(log.text(),
              "Error in CalendarWidgetPayload.Type.payloadURL(): App group "
              "group.tovquel.widgetkit not found\n"
              "Error in CalendarWidgetPayload.saveToAppGroup(): No payload URL\n");
}

TEST_F(WidgetPayloadTest, ADamagedOrIncompleteFileIsRefusedWhole) {
    QDir().mkpath(groupPath());
    const std::vector<QByteArray> files = {
        "bplist00 truncated",
        *foundation::PropertyListSerialization::encode(PlistValue(
            foundation::PlistDictionary{{"events", PlistValue(foundation::PlistArray{})}})),
    };
    for (const QByteArray& bytes : files) {
        QFile file(groupPath() + "/reminders.plist");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(RemindersWidgetPayload::load());
    }
}

}  // namespace
