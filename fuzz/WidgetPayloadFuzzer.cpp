// Puts arbitrary bytes where the widgets find their payload files
// ("calendar.plist" and "reminders.plist" in the group folder) and lets both
// widgets read them as the widget host asks them to: the reminders widget's
// timeline of 31 days, and the calendar widget's timeline with its pictures
// (drawn only for files that decode, since the empty payload's are the same
// every time; small or large by the input's length).

#include "FuzzSupport.h"

#include "core/ApplicationFolders.h"
#include "widgets/calendar/CalendarWidgetTimelineProvider.h"
#include "widgets/reminders/RemindersWidgetTimelineProvider.h"
#include "widgets/shared/WidgetPayloadReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

namespace {

QString groupFolder;

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(groupFolder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        fuzzsupport::fail("cannot write the payload file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::silenceLogs();
    fuzzsupport::usePrivateFolders();
    fuzzsupport::pinEnvironment();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt's thread storage is gone before the
    // application object's destructor would run.
    new QGuiApplication(*argc, *argv);
    const auto url = CalendarWidgetPayload::payloadURL();
    if (!url) {
        fuzzsupport::fail("no group folder");
    }
    groupFolder = QFileInfo(url->toLocalFile()).path();
    QDir().mkpath(groupFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeFile(CalendarWidgetPayload::fileName(), bytes);
    writeFile(RemindersWidgetPayload::fileName(), bytes);

    if (payloadReadingAppGroup<RemindersWidgetPayload>()) {
        const widgetkit::TimelineProviderContext context{
            widgetkit::WidgetFamily::systemLarge, QSizeF(364, 382), {1.0}, false};
        RemindersWidgetTimelineProvider().getTimeline(context, [](const auto&) {});
    }
    if (payloadReadingAppGroup<CalendarWidgetPayload>()) {
        // One family a run (drawing is slow), chosen by the input's length.
        const auto family =
            size % 2 ? widgetkit::WidgetFamily::systemSmall : widgetkit::WidgetFamily::systemLarge;
        const widgetkit::TimelineProviderContext context{family, QSizeF(364, 382), {1.0}, false};
        CalendarWidgetTimelineProvider().getTimeline(CalendarWidgetConfigurationIntent(), context,
                                                     [](const auto&) {});
    }
    return 0;
}
