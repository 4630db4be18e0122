#include "widgets/calendar/CalendarWidgetImages.h"
#include "widgets/calendar/CalendarWidgetTimelineProvider.h"
#include "widgets/calendar/PngWriter.h"
#include "widgets/shared/WidgetPayloadReading.h"

#include "calendar/CalendarPainter.h"
#include "core/BerlinTime.h"
#include "support/LogCapture.h"
#include "widgets/WidgetTestSupport.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>

using berlintime::berlin;
using foundation::Date;
using widgetkit::TimelineProviderContext;
using widgetkit::TimelineReloadPolicy;
using widgetkit::WidgetFamily;

namespace {

using namespace widgettest;

TimelineProviderContext largeContext(std::vector<qreal> scales = {1.0, 2.0}) {
    return {WidgetFamily::systemLarge, QSizeF(364, 382), std::move(scales), false};
}

CalendarWidgetPayload payloadWith(std::vector<WidgetEventPayload> events) {
    CalendarWidgetPayload payload;
    payload.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    payload.dateInterval = foundation::DateInterval(berlin(2024, 4, 1), berlin(2024, 8, 1));
    payload.events = std::move(events);
    payload.persons = family();
    return payload;
}

CalendarWidgetConfigurationIntent intent(qint64 barColorsRole, qint64 spanMode) {
    CalendarWidgetConfigurationIntent result;
    result.setBarColorsRole(barColorsRole);
    result.setSpanMode(spanMode);
    return result;
}

class CalendarWidgetProviderTest : public ::testing::Test {
public:
    void SetUp() override { clearGroup(); }
    void TearDown() override { clearGroup(); }

    widgetkit::Timeline<CalendarWidgetTimelineEntry> timeline(
        const CalendarWidgetConfigurationIntent& configuration = {},
        const TimelineProviderContext& context = largeContext({1.0})) {
        int calls = 0;
        widgetkit::Timeline<CalendarWidgetTimelineEntry> result;
        CalendarWidgetTimelineProvider().getTimeline(
            configuration, context, [&](widgetkit::Timeline<CalendarWidgetTimelineEntry> t) {
                ++calls;
                result = std::move(t);
            });
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Wednesday 15 May 2024, 10:00 in Berlin, weeks from Monday.
    foundation::ScopedEnvironment environment{{.now = berlin(2024, 5, 15, 10)}};
};

TEST_F(CalendarWidgetProviderTest, ThePageFollowsTheSpanModeAndTheDate) {
    struct Row {
        Date date;
        qint64 spanMode;
        Date firstDay;
        size_t days;
        bool scopeIsMonth;
    };
    const Row rows[] = {
        {berlin(2024, 5, 15, 10), 0, berlin(2024, 5, 6), 28, false},
        {berlin(2024, 5, 15, 10), 1, berlin(2024, 5, 6), 28, false},
        {berlin(2024, 5, 15, 10), 2, berlin(2024, 4, 29), 42, true},
        {berlin(2024, 5, 31, 23), 2, berlin(2024, 4, 29), 42, true},
        // Sunday closes the week; the Monday after starts the page a week later.
        {berlin(2024, 5, 19), 0, berlin(2024, 5, 6), 28, false},
        {berlin(2024, 5, 20), 0, berlin(2024, 5, 13), 28, false},
    };
    const foundation::Calendar calendar = payloadWith({}).calendarSettings.gregorianCalendar();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.date.timeIntervalSinceReferenceDate());
        const auto container = calendarwidget::calendarContainer(row.date, calendar, row.spanMode);
        ASSERT_EQ(container->calendarDays.size(), row.days);
        EXPECT_EQ(container->calendarDays.front()->dateInterval.start(), row.firstDay);
        EXPECT_EQ(container->span.contentDateInterval, container->span.calendarDateInterval);
        EXPECT_TRUE(container->span.includeContentOutsideScope);
        EXPECT_EQ(container->span.scopeDateInterval.start() == berlin(2024, 5, 1),
                  row.scopeIsMonth);
        if (row.scopeIsMonth) {
            // Days of April and June on the page lie outside the scope.
            EXPECT_TRUE(container->calendarDays.front()->isOutsideScope);
            EXPECT_TRUE(container->calendarDays.front()->canShowContent);
        }
    }
}

TEST_F(CalendarWidgetProviderTest, OnlyCareEventsOnThePageGiveEntries) {
    const Date pageStart = berlin(2024, 5, 6);
    const Date pageEnd = berlin(2024, 6, 3);
    struct Row {
        CustodyEventType type;
        Date from;
        Date to;
        bool entry;
    };
    const Row rows[] = {
        {CustodyEventType::care, berlin(2024, 5, 3), pageStart, true},
        {CustodyEventType::care, berlin(2024, 5, 3), pageStart - 1, false},
        {CustodyEventType::care, pageEnd, pageEnd + 3600, true},
        {CustodyEventType::care, pageEnd + 1, pageEnd + 3600, false},
        {CustodyEventType::care, berlin(2024, 5, 10), berlin(2024, 5, 12), true},
        {CustodyEventType::call, berlin(2024, 5, 10), berlin(2024, 5, 10, 1), false},
        {CustodyEventType::expense, berlin(2024, 5, 10), berlin(2024, 5, 10, 1), false},
        {CustodyEventType::memo, berlin(2024, 5, 10), berlin(2024, 5, 10, 1), false},
    };
    const CalendarWidgetPayload payload = payloadWith({});
    const auto container = calendarwidget::calendarContainer(
        berlin(2024, 5, 15), payload.calendarSettings.gregorianCalendar(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(codeOf(row.type).toStdString() + " " +
                     std::to_string(row.from.timeIntervalSinceReferenceDate()));
        const CalendarEntryPtr entry = calendarwidget::careEntry(
            event("E", row.type, row.from, row.to), *container, payload, {});
        EXPECT_EQ(entry != nullptr, row.entry);
        if (entry) {
            EXPECT_EQ(entry->entryType, CalendarEntry::EntryType::care);
            EXPECT_EQ(entry->barLabelStyle, BarLabelStyle::none);
            EXPECT_FALSE(entry->tooltip().has_value());
        }
    }
}

TEST_F(CalendarWidgetProviderTest, BarColorsFollowTheRoleAndThePersonsOrder) {
    const std::vector<WidgetPersonPayload> persons{
        person("C1", CustodyPersonType::caregiver, "Dad", 8),
        person("B2", CustodyPersonType::child, "Ben", 2),
        person("B1", CustodyPersonType::child, "Ann", 4),
        person("CX", CustodyPersonType::caregiver, "Out", 15),
        person("CY", CustodyPersonType::caregiver, "Neg", -1)};
    const QColor red = NamedColors::color(NamedColors::redColorName()).value();
    const QColor ann = ColorEncoded{ColorEncoded::currentVersion(), 4}.color();
    const QColor ben = ColorEncoded{ColorEncoded::currentVersion(), 2}.color();
    const QColor dad = ColorEncoded{ColorEncoded::currentVersion(), 8}.color();
    struct Row {
        QString caregiver;
        QStringList beneficiaries;
        qint64 role;
        QList<QColor> colors;
    };
    const Row rows[] = {
        {"C1", {"B1", "B2"}, 2, {ben, ann}},
        {"C1", {"B1", "B9"}, 2, {ann}},
        {"C1", {"B1", "B2"}, 1, {dad}},
        {"C1", {"B1", "B2"}, 0, {dad}},
        {"C9", {"B1"}, 0, {}},
        {"CX", {"B1"}, 0, {red}},
        {"CY", {"B1"}, 0, {red}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caregiver.toStdString() + " role " + std::to_string(row.role));
        const WidgetEventPayload care =
            event("E", CustodyEventType::care, berlin(2024, 5, 10), berlin(2024, 5, 11),
                  row.caregiver, row.beneficiaries);
        const CalendarEntryPtr entry = calendarwidget::calendarEntry(
            care, calendarwidget::dateInterval(care), persons, intent(row.role, 0).colorsByChild());
        EXPECT_EQ(entry->contentColors, row.colors);
    }
}

TEST_F(CalendarWidgetProviderTest, AnInvertedEventIsDrawnAtItsStartWithOneLine) {
    WidgetEventPayload inverted =
        event("E", CustodyEventType::care, berlin(2024, 5, 10, 12), berlin(2024, 5, 10, 8));
    LogCapture log;
    const CalendarWidgetTimelineEntry entry = calendarwidget::timelineEntry(
        berlin(2024, 5, 15), {}, payloadWith({inverted}), largeContext({1.0}));
    EXPECT_EQ(log.text(), "Error in WidgetEventPayload.dateInterval: Invalid dates\n");
    EXPECT_EQ(entry.calendarImageContainers.size(), 1u);
    EXPECT_EQ(calendarwidget::dateInterval(inverted),
              foundation::DateInterval(berlin(2024, 5, 10, 12), berlin(2024, 5, 10, 12)));
}

TEST_F(CalendarWidgetProviderTest, OneImagePerScaleAtTheDisplaySizeLessTheMargins) {
    struct Row {
        QSizeF displaySize;
        std::vector<qreal> scales;
        std::vector<QSize> pixels;
        std::string log;
    };
    const Row rows[] = {
        {QSizeF(364, 382), {1, 2}, {QSize(332, 350), QSize(664, 700)}, ""},
        {QSizeF(364, 382), {}, {QSize(664, 700)}, ""},
        {QSizeF(364, 382), {1.5}, {QSize(498, 525)}, ""},
        {QSizeF(32, 500), {1, 2}, {}, "No cgContext\nNo cgContext\n"},
        {QSizeF(500, 20), {1}, {}, "No cgContext\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.displaySize.width());
        LogCapture log;
        const CalendarWidgetTimelineEntry entry = calendarwidget::timelineEntry(
            berlin(2024, 5, 15), {}, payloadWith({}),
            {WidgetFamily::systemLarge, row.displaySize, row.scales, false});
        ASSERT_EQ(entry.calendarImageContainers.size(), row.pixels.size());
        for (size_t i = 0; i < row.pixels.size(); ++i) {
            const QImage image =
                QImage::fromData(entry.calendarImageContainers[i].imageData, "PNG");
            EXPECT_EQ(image.size(), row.pixels[i]);
            EXPECT_EQ(entry.calendarImageContainers[i].scale,
                      row.scales.empty() ? 2.0 : row.scales[i]);
        }
        EXPECT_EQ(log.text(), row.log);
    }
}

TEST_F(CalendarWidgetProviderTest, ThePictureIsUprightWithTheBarInItsColour) {
    // A care event with Dad from Tuesday noon to Thursday noon of this week.
    const WidgetEventPayload care =
        event("E", CustodyEventType::care, berlin(2024, 5, 14, 12), berlin(2024, 5, 16, 12));
    const CalendarWidgetPayload payload = payloadWith({care});
    const auto container = calendarwidget::calendarContainer(
        berlin(2024, 5, 15), payload.calendarSettings.gregorianCalendar(), 0);
    container->calendarEntries.push_back(calendarwidget::careEntry(care, *container, payload, {}));
    CalendarLayout layout = calendarwidget::widgetPreset();
    layout.fixedCurrentDate = berlin(2024, 5, 15, 10);
    const auto image =
        calendarwidget::calendarImage(2, QSizeF(332, 350), *container, layout).value();
    const QImage picture = QImage::fromData(image.imageData, "PNG");
    ASSERT_FALSE(picture.isNull());

    // The bar recorded in the map is drawn at the same place in the PNG: the
    // stored picture is not upside down.
    std::optional<QRectF> bar;
    for (const DrawingElement& element : container->drawingMap.elements) {
        const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject);
        if (entry && (*entry)->entryType == CalendarEntry::EntryType::care) {
            bar = element.rect;
            break;
        }
    }
    ASSERT_TRUE(bar.has_value());
    EXPECT_GT(bar->top(), 24 + 2 * 350.0 / 4 / 4);  // below the weekdays, in the second week
    const QColor dad = ColorEncoded{ColorEncoded::currentVersion(), 8}.color();
    const QColor probe = picture.pixelColor((bar->center() * 2).toPoint());
    EXPECT_NEAR(probe.redF(), dad.redF(), 0.08);
    EXPECT_NEAR(probe.greenF(), dad.greenF(), 0.08);
    EXPECT_NEAR(probe.blueF(), dad.blueF(), 0.08);
    EXPECT_NEAR(probe.alphaF(), 0.8, 0.05);

    // The weekday row (white text) is in the top 24 points.
    int whiteInTop = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            whiteInTop += pixel.alpha() > 128 && pixel.lightness() > 200;
        }
    }
    EXPECT_GT(whiteInTop, 50);
}

// Care events over one another each get a row of their own; one that only
// touches another shares its row. A thousand that all cover the page take a
// thousand rows, too many to draw a bar in.
TEST_F(CalendarWidgetProviderTest, OverlappingCareEventsStackInRows) {
    const CalendarWidgetPayload payload = payloadWith({
        event("A", CustodyEventType::care, berlin(2024, 5, 10), berlin(2024, 5, 25)),
        event("B", CustodyEventType::care, berlin(2024, 5, 13, 12), berlin(2024, 5, 16)),
        event("C", CustodyEventType::care, berlin(2024, 5, 14), berlin(2024, 5, 15)),
        event("D", CustodyEventType::care, berlin(2024, 5, 16), berlin(2024, 5, 17)),
    });
    const auto container = calendarwidget::calendarContainer(
        berlin(2024, 5, 15), payload.calendarSettings.gregorianCalendar(), 0);
    std::map<QString, CalendarEntryPtr> entries;
    for (const WidgetEventPayload& care : payload.events) {
        entries[care.identifier] = calendarwidget::careEntry(care, *container, payload, {});
        container->calendarEntries.push_back(entries[care.identifier]);
    }
    CalendarLayout layout = calendarwidget::widgetPreset();
    layout.fixedCurrentDate = berlin(2024, 5, 15, 10);
    ASSERT_TRUE(calendarwidget::calendarImage(1, QSizeF(332, 350), *container, layout));
    EXPECT_EQ(container->barIndexesCount, 3);
    EXPECT_EQ(entries["A"]->barIndex, 0);
    EXPECT_EQ(entries["B"]->barIndex, 1);
    EXPECT_EQ(entries["C"]->barIndex, 2);
    EXPECT_EQ(entries["D"]->barIndex, 1);
    // On Tuesday 14 May the three bars lie one below the other.
    std::map<int, qreal> tops;
    for (const DrawingElement& element : container->drawingMap.elements) {
        const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject);
        const QPointF tuesday(332.0 / 7 * 1.5, 24 + (350.0 - 24) / 4 * 1.5);
        if (entry && (*entry)->barIndex &&
            std::abs(element.rect.center().x() - tuesday.x()) < 332.0 / 14 &&
            std::abs(element.rect.center().y() - tuesday.y()) < (350.0 - 24) / 8) {
            tops[*(*entry)->barIndex] = element.rect.top();
        }
    }
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);

    std::vector<WidgetEventPayload> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(event(QString::number(i), CustodyEventType::care, berlin(2024, 4, 1),
                             berlin(2024, 7, 1)));
    }
    const CalendarWidgetPayload crowded = payloadWith(many);
    const auto page = calendarwidget::calendarContainer(
        berlin(2024, 5, 15), crowded.calendarSettings.gregorianCalendar(), 0);
    for (const WidgetEventPayload& care : crowded.events) {
        page->calendarEntries.push_back(calendarwidget::careEntry(care, *page, crowded, {}));
    }
    ASSERT_TRUE(calendarwidget::calendarImage(1, QSizeF(332, 350), *page, layout));
    EXPECT_EQ(page->barIndexesCount, 1000);
    std::set<int> rows;
    for (const CalendarEntryPtr& entry : page->calendarEntries) {
        rows.insert(entry->barIndex.value_or(-1));
    }
    EXPECT_EQ(rows.size(), 1000u);
    EXPECT_EQ(*rows.begin(), 0);
    for (const DrawingElement& element : page->drawingMap.elements) {
        const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject);
        EXPECT_FALSE(entry && (*entry)->barIndex) << "a bar drawn in rows too thin to show";
    }
}

// The pictures' PNG files are written by a writer of our own: read back, they
// hold the pixels, colour space and resolution Qt's writer gives.
TEST_F(CalendarWidgetProviderTest, ThePngReadsBackAsQtsWriterWouldHaveIt) {
    const CalendarWidgetPayload payload = payloadWith({
        event("A", CustodyEventType::care, berlin(2024, 5, 10, 9), berlin(2024, 5, 25, 18)),
        event("B", CustodyEventType::care, berlin(2024, 5, 13, 12), berlin(2024, 5, 16),
              QStringLiteral("C2")),
    });
    CalendarLayout layout = calendarwidget::widgetPreset();
    layout.fixedCurrentDate = berlin(2024, 5, 15, 10);
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto container = calendarwidget::calendarContainer(
            berlin(2024, 5, 15), payload.calendarSettings.gregorianCalendar(), 0);
        for (const WidgetEventPayload& care : payload.events) {
            container->calendarEntries.push_back(
                calendarwidget::careEntry(care, *container, payload, {}));
        }
        const auto image =
            calendarwidget::calendarImage(scale, QSizeF(332, 350), *container, layout).value();
        const QImage ours = QImage::fromData(image.imageData, "PNG");
        ASSERT_FALSE(ours.isNull());

        // The same picture through Qt's writer.
        QImage painted(ours.size(), QImage::Format_ARGB32_Premultiplied);
        painted.setColorSpace(QColorSpace::SRgb);
        painted.setDotsPerMeterX(2835);
        painted.setDotsPerMeterY(2835);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            painter.scale(scale, scale);
            const QRectF rect(0, 0, 332, 350);
            CalendarPainter::draw(*container, layout,
                                  DrawingDestination{rect, rect, &painter, scale, 1});
        }
        QByteArray qtData;
        QBuffer buffer(&qtData);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(painted));
        const QImage theirs = QImage::fromData(qtData, "PNG");

        EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32),
                  theirs.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(ours.colorSpace(), theirs.colorSpace());
        EXPECT_EQ(ours.dotsPerMeterX(), theirs.dotsPerMeterX());
        EXPECT_EQ(ours.dotsPerMeterY(), theirs.dotsPerMeterY());
        // Something was drawn: a good part of it is not transparent.
        int opaque = 0;
        for (int y = 0; y < ours.height(); y += 4) {
            for (int x = 0; x < ours.width(); x += 4) {
                opaque += ours.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_GT(opaque, ours.width() * ours.height() / 16 / 4);
    }
    EXPECT_FALSE(PngWriter::encode(QImage()));
}

// The chunks of a PNG file by type (the last of each type).
std::map<QByteArray, QByteArray> pngChunks(const QByteArray& file) {
    std::map<QByteArray, QByteArray> chunks;
    const auto bigEndian = [&](qsizetype at) {
        return quint32(quint8(file[at])) << 24 | quint32(quint8(file[at + 1])) << 16 |
               quint32(quint8(file[at + 2])) << 8 | quint32(quint8(file[at + 3]));
    };
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const qsizetype length = bigEndian(at);
        if (at + 12 + length > file.size()) {
            break;
        }
        chunks[file.mid(at + 4, 4)] = file.mid(at + 8, length);
        at += 12 + length;
    }
    return chunks;
}

// Why a PNG keyword breaks the format's rules (1 to 79 printable Latin-1
// characters, no space at either end, no two in a row), or empty.
std::string keywordFault(const QByteArray& keyword) {
    if (keyword.isEmpty() || keyword.size() > 79) {
        return "length " + std::to_string(keyword.size());
    }
    if (keyword.startsWith(' ') || keyword.endsWith(' ') || keyword.contains("  ")) {
        return "spaces";
    }
    for (const char byte : keyword) {
        const int code = quint8(byte);
        if (!((code >= 32 && code <= 126) || code >= 161)) {
            return "character " + std::to_string(code);
        }
    }
    return {};
}

// The colour space's description names the embedded profile; whatever it
// holds, the name written is one the PNG format allows, and pngcheck takes
// the file.
TEST(PngWriterTest, TheProfileNameIsAValidKeywordWhateverTheDescription) {
    struct Row {
        const char* name;
        QString description;  // empty: a colour space without a description
        QByteArray expected;
    };
    const QString nul(QChar(0));
    const std::vector<Row> rows{
        {"plain", "Display P3", "Display P3"},
        {"leading spaces", "  sRGB", "sRGB"},
        {"trailing spaces", "sRGB   ", "sRGB"},
        {"double spaces", "sRGB  IEC61966-2.1", "sRGB IEC61966-2.1"},
        {"a NUL", "sRGB" + nul + "IEC", "sRGB IEC"},
        {"a leading NUL", nul + "sRGB", "sRGB"},
        {"controls and a no-break space",
         "a\tb\u00a0c\x7f"
         "d",
         "a b c d"},
        {"outside Latin-1", "Caf\u00e9 \u6771\u4eac \U0001F600 profile", "Caf\xe9 profile"},
        {"over 79 characters", QString(100, 'x'), QByteArray(79, 'x')},
        {"a space at the cut", QString(78, 'x') + " y", QByteArray(78, 'x')},
        {"only spaces and controls", "  " + nul + "\t ", "Custom"},
        {"only characters outside Latin-1", "\u6771\u4eac", "Custom"},
        {"no description", "", "Custom"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QColorSpace space(QColorSpace::SRgb);
        if (row.description.isEmpty()) {
            space = QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.64, 0.33), QPointF(0.30, 0.60),
                                QPointF(0.15, 0.071), QColorSpace::TransferFunction::Gamma, 2.2f);
        } else {
            space.setDescription(row.description);
        }
        ASSERT_EQ(space.description(), row.description);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.setColorSpace(space);
        const std::optional<QByteArray> png = PngWriter::encode(image);
        ASSERT_TRUE(png);

        const auto chunks = pngChunks(*png);
        ASSERT_TRUE(chunks.contains("iCCP"));
        const QByteArray& profile = chunks.at("iCCP");
        const qsizetype end = profile.indexOf('\0');
        ASSERT_GE(end, 0);
        const QByteArray keyword = profile.left(end);
        EXPECT_EQ(keywordFault(keyword), "") << keyword.toStdString();
        EXPECT_EQ(keyword, row.expected);
        EXPECT_EQ(profile.mid(end + 1, 1), QByteArray(1, '\0'));  // deflate
        EXPECT_TRUE(QImage::fromData(*png, "PNG").colorSpace().isValid());

        const QString path = folder.filePath(QStringLiteral("profile.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*png);
        file.close();
        const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
        ASSERT_FALSE(pngcheck.isEmpty()) << "pngcheck is not installed";
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(pngcheck, {path});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }
}

TEST_F(CalendarWidgetProviderTest, AValidPayloadGivesThreeMidnightsAskingAgainAtTheEnd) {
    struct Row {
        Date now;
        std::vector<Date> dates;
    };
    const Row rows[] = {
        {berlin(2024, 5, 15, 10), {berlin(2024, 5, 15), berlin(2024, 5, 16), berlin(2024, 5, 17)}},
        // Summer time starts on 31 March: that day has 23 hours.
        {berlin(2024, 3, 30, 23, 30),
         {berlin(2024, 3, 30), berlin(2024, 3, 31), berlin(2024, 4, 1)}},
    };
    payloadWith({event("E", CustodyEventType::care, berlin(2024, 5, 14), berlin(2024, 5, 16))})
        .saveToAppGroup();
    for (const Row& row : rows) {
        environment.setNow(row.now);
        const auto result = timeline(intent(2, 2));
        EXPECT_EQ(result.policy, TimelineReloadPolicy::atEnd);
        ASSERT_EQ(result.entries.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(result.entries[i].date, row.dates[i]);
            EXPECT_EQ(result.entries[i].configuration.spanMode(), 2);
            EXPECT_EQ(result.entries[i].calendarImageContainers.size(), 1u);
        }
    }
}

TEST_F(CalendarWidgetProviderTest, AnUnreadablePayloadGivesOneEmptyEntryThatNeverReloads) {
    struct Row {
        const char* name;
        std::function<void()> place;
        std::string log;
    };
    const std::string decodeLine =
        "Error in CalendarWidgetPayload.Type.payloadReadingAppGroup(): Unable to decode data\n";
    const QString file = QStringLiteral("calendar.plist");
    const Row rows[] = {
        {"missing", [] {}, ""},
        {"empty", [&] { writeGroupFile(file, {}); }, decodeLine},
        {"garbage", [&] { writeGroupFile(file, "not a property list at all"); }, decodeLine},
        {"wrong type",
         [&] {
             writeGroupFile(file, *foundation::PropertyListSerialization::encode(
                                      foundation::PlistValue(foundation::PlistArray{})));
         },
         decodeLine},
        {"folder", [&] { QDir().mkpath(groupPath() + "/calendar.plist"); }, ""},
        {"unknown type code",
         [&] {
             using foundation::PlistArray;
             using foundation::PlistDictionary;
             const CalendarWidgetPayload payload = payloadWith(
                 {event("E", CustodyEventType::care, berlin(2024, 5, 14), berlin(2024, 5, 16))});
             PlistDictionary root = *payload.toPropertyList()->dictionary();
             PlistArray events = *root.at("events").array();
             PlistDictionary first = *events[0].dictionary();
             first["type"] = foundation::PlistValue("XYZ");
             events[0] = foundation::PlistValue(first);
             root["events"] = foundation::PlistValue(events);
             writeGroupFile(file, *foundation::PropertyListSerialization::encode(
                                      foundation::PlistValue(root)));
         },
         decodeLine},
        // Read as a pipe, this would block the host for ever.
        {"named pipe",
         [&] {
             QDir().mkpath(groupPath());
             ASSERT_EQ(
                 ::mkfifo(QFile::encodeName(groupPath() + "/calendar.plist").constData(), 0600), 0);
         },
         ""},
        {"over 16 MiB",
         [&] {
             QByteArray bytes = *foundation::PropertyListSerialization::encode(
                 *payloadWith({}).toPropertyList(), foundation::PlistFormat::xml);
             bytes.append(QByteArray(16 * 1024 * 1024, ' '));
             writeGroupFile(file, bytes);
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearGroup();
        row.place();
        LogCapture log;
        const auto result = timeline();
        EXPECT_EQ(log.text(), row.log);
        EXPECT_EQ(result.policy, TimelineReloadPolicy::never);
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].date, berlin(2024, 5, 15));
    }
}

TEST_F(CalendarWidgetProviderTest, AFileUpToTheCapIsReadWhole) {
    writeGroupFile("calendar.plist", QByteArray(100, 'x'));
    const QString path = groupPath() + "/calendar.plist";
    EXPECT_EQ(widgetpayloads::readRegularFile(path, 100), QByteArray(100, 'x'));
    EXPECT_EQ(widgetpayloads::readRegularFile(path, 99), std::nullopt);
    EXPECT_EQ(widgetpayloads::readRegularFile(path + ".missing", 100), std::nullopt);
    EXPECT_EQ(widgetpayloads::maximumPayloadFileSize, 16 * 1024 * 1024);
}

TEST_F(CalendarWidgetProviderTest, SnapshotAndPlaceholderNeverShowThePayload) {
    const WidgetEventPayload care =
        event("E", CustodyEventType::care, berlin(2024, 5, 14), berlin(2024, 5, 16));
    payloadWith({care}).saveToAppGroup();
    const auto empty = calendarwidget::timelineEntry(foundation::now(), intent(2, 0),
                                                     CalendarWidgetTimelineProvider::emptyPayload(),
                                                     largeContext({1.0}));
    const auto full = calendarwidget::timelineEntry(foundation::now(), intent(2, 0),
                                                    payloadWith({care}), largeContext({1.0}));
    int calls = 0;
    CalendarWidgetTimelineProvider().getSnapshot(
        intent(2, 0), largeContext({1.0}), [&](CalendarWidgetTimelineEntry snapshot) {
            ++calls;
            ASSERT_EQ(snapshot.calendarImageContainers.size(), 1u);
            EXPECT_EQ(snapshot.calendarImageContainers[0].imageData,
                      empty.calendarImageContainers[0].imageData);
            EXPECT_NE(snapshot.calendarImageContainers[0].imageData,
                      full.calendarImageContainers[0].imageData);
        });
    EXPECT_EQ(calls, 1);
    const auto placeholder = CalendarWidgetTimelineProvider().placeholder(largeContext({1.0}));
    EXPECT_EQ(placeholder.configuration.barColorsRole(), 0);
    EXPECT_EQ(placeholder.configuration.spanMode(), 0);
}

TEST_F(CalendarWidgetProviderTest, TheEmptyPayloadCoversThisMonthInWholeWeeks) {
    const CalendarWidgetPayload empty = CalendarWidgetTimelineProvider::emptyPayload();
    EXPECT_FALSE(empty.calendarSettings.firstWeekday.has_value());
    EXPECT_EQ(empty.dateInterval,
              foundation::DateInterval(berlin(2024, 4, 29), berlin(2024, 6, 3)));
    EXPECT_TRUE(empty.events.empty());
    EXPECT_TRUE(empty.persons.empty());
}

TEST(CalendarWidgetConfigurationIntentTest, RawValuesOutsideTheEnumerationsGiveNone) {
    const CalendarWidgetConfigurationIntent fresh;
    EXPECT_EQ(fresh.barColorsRole(), 0);
    EXPECT_EQ(fresh.spanMode(), 0);
    EXPECT_FALSE(fresh.colorsByChild());
    for (const qint64 raw : {0, 1, 2}) {
        EXPECT_EQ(calendarWidgetBarColors(raw), static_cast<CalendarWidgetBarColors>(raw));
        EXPECT_EQ(calendarWidgetSpanMode(raw), static_cast<CalendarWidgetSpanMode>(raw));
    }
    EXPECT_EQ(calendarWidgetBarColors(3), std::nullopt);
    EXPECT_EQ(calendarWidgetSpanMode(3), std::nullopt);
    EXPECT_EQ(calendarWidgetSpanMode(-1), std::nullopt);
    EXPECT_EQ(calendarWidgetConfigurationIntentResponseCode(6),
              CalendarWidgetConfigurationIntentResponseCode::failureRequiringAppLaunch);
    EXPECT_EQ(calendarWidgetConfigurationIntentResponseCode(7), std::nullopt);

    // The stored parameters make the same intent again.
    CalendarWidgetConfigurationIntent chosen;
    chosen.setBarColorsRole(2);
    chosen.setSpanMode(2);
    const CalendarWidgetConfigurationIntent restored(chosen.parameters());
    EXPECT_TRUE(restored.colorsByChild());
    EXPECT_EQ(restored.spanMode(), 2);

    const CalendarWidgetConfigurationIntentResponse response(4, std::nullopt);
    EXPECT_EQ(response.code(), 4);
    EXPECT_EQ(CalendarWidgetConfigurationIntentResponse().code(), 0);
    const auto resolved =
        CalendarWidgetBarColorsResolutionResult::successWithResolvedCalendarWidgetBarColors(
            CalendarWidgetBarColors::child);
    EXPECT_EQ(resolved.kind(), widgetkit::EnumResolutionResult::Kind::success);
    EXPECT_EQ(resolved.resolvedValue(), 2);
}

}  // namespace
