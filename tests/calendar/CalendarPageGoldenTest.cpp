// Painted pages compared with committed reference pictures, within a small
// tolerance for antialiasing. A failing comparison writes the actual picture
// and a difference picture (changed pixels in red) to the build folder's
// golden-output folder. CORVINTA_UPDATE_GOLDEN=1 rewrites the references.

#include "calendar/CalendarPainter.h"

#include "CalendarTestSupport.h"

#include "core/NamedColors.h"
#include "core/text/TextFonts.h"
#include "platform/foundation/Environment.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace calendartest;
using Preset = CalendarLayoutPreset;
using Type = CalendarEntry::EntryType;

// The entries of the reference month: a multi-day stay, planned, canceled
// and virtual entries, short entries with labels beside them, a holiday
// and a birthday.
std::vector<CalendarEntryPtr> referenceEntries() {
    // Builds an entry through entry() and sets its status and a single content colour, the two
    // fields that change how bars are drawn.
    const auto make = [](Type type, Date start, Date end, const char* title,
                         CustodyEventStatus status, QColor color) {
        auto made = entry(type, start, end, QString::fromUtf8(title));
        made->status = status;
        made->contentColors = {color};
        return made;
    };
    const QColor blue(0x2F, 0x6D, 0xB5);
    const QColor orange(0xF0, 0xA0, 0x3C);
    auto shared = make(Type::care, berlin(2026, 3, 13, 9), berlin(2026, 3, 13, 19),
                       "Shared weekend", CustodyEventStatus::actual, blue);
    // Two content colours, so this bar is filled in both.
    shared->contentColors = {blue, orange};
    return {
        make(Type::care, berlin(2026, 3, 3, 17), berlin(2026, 3, 6, 10), "Stay with Dad",
             CustodyEventStatus::actual, blue),
        make(Type::care, berlin(2026, 3, 10, 8), berlin(2026, 3, 10, 18), "School trip",
             CustodyEventStatus::planned, orange),
        make(Type::call, berlin(2026, 3, 12, 10), berlin(2026, 3, 12, 11), "Call",
             CustodyEventStatus::canceled, blue),
        make(Type::care, berlin(2026, 3, 17, 8), berlin(2026, 3, 17, 20), "Virtual day",
             CustodyEventStatus::virtualSpot, orange),
        make(Type::memo, berlin(2026, 3, 24, 15), berlin(2026, 3, 24, 15), "Doctor",
             CustodyEventStatus::actual, orange),
        make(Type::fixedPublicHoliday, berlin(2026, 3, 6), berlin(2026, 3, 7), "Spring Day",
             CustodyEventStatus::actual, QColor(0x17, 0xA5, 0x89)),
        make(Type::birthday, berlin(2026, 3, 18), berlin(2026, 3, 19), "Anna",
             CustodyEventStatus::actual, Qt::red),
        shared,
    };
}

// The share of pixels whose channels differ by more than a little, and the
// difference picture.
double differingShare(const QImage& actual, const QImage& expected, QImage& difference) {
    // The difference picture starts white and takes red only at differing pixels; it has the
    // actual picture's size even when the sizes differ.
    difference = QImage(actual.size(), QImage::Format_ARGB32);
    difference.fill(Qt::white);
    // Pictures of different sizes count as wholly different, a share of 1.0, and the difference
    // picture stays all white.
    if (actual.size() != expected.size()) {
        return 1.0;
    }
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            // The largest gap over the four channels, so a change in any single channel counts.
            const int delta =
                std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                          std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
            // Gaps of up to 48 out of 255 are taken as antialiasing noise.
            if (delta > 48) {
                ++differing;
                difference.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    // Divides by the actual picture's pixel count; the sizes are equal by now.
    return double(differing) / (actual.width() * actual.height());
}

class CalendarPageGoldenTest : public ::testing::TestWithParam<Preset> {
protected:
    void SetUp() override {
        // The screen presets draw in the system font: pin it to the built-in
        // sans, so the picture is the same on every machine.
        savedFont = QGuiApplication::font();
        QGuiApplication::setFont(text::fontNamed(text::sansFamily(), 13));
    }
    void TearDown() override {
        // Restores the saved font and the colour registry so later tests see the defaults.
        QGuiApplication::setFont(savedFont);
        NamedColors::reset();
    }

    foundation::ScopedEnvironment environment;
    QFont savedFont;
};

TEST_P(CalendarPageGoldenTest, PaintedPageMatchesItsReference) {
    const Preset preset = GetParam();
    CalendarLayout layout = CalendarLayout::initForPreset(preset);
    // Pins the current date so the current-time indicator lands in the same place on every run.
    layout.fixedCurrentDate = berlin(2026, 3, 11, 15);
    // preset3 is drawn as a report: an automatic span at width 350, with its height taken from the
    // layout. Screen presets draw a fixed six-week span on a 700 by 400 page.
    const bool report = preset == Preset::preset3;
    const CalendarSpan span = monthSpan(
        2026, 3, report ? CalendarSpanMode::automatic : CalendarSpanMode::fixed6Weeks, !report);
    const qreal width = report ? 350 : 700;
    // The report height is whatever CalendarPainter::expectedHeight gives for this span at width
    // 350.
    const qreal height = report ? *CalendarPainter::expectedHeight(span, layout, width) : 400;

    auto page = CalendarContainer::initFromSpan(span);
    page->calendarEntries = referenceEntries();
    QImage actual(int(width), int(height), QImage::Format_ARGB32);
    actual.fill(Qt::white);
    {
        QPainter painter(&actual);
        const QRectF rect(0, 0, width, height);
        CalendarPainter::draw(*page, layout, DrawingDestination{rect, rect, &painter, 1, 1});
    }

    const QString name = QStringLiteral("CalendarPage-preset%1.png").arg(int(preset));
    const QString referencePath = QDir(QStringLiteral(CALENDAR_GOLDEN_DIR)).filePath(name);
    // When updating, the painted picture is written as the reference before loading, so the
    // comparison below then matches.
    if (qEnvironmentVariableIntValue("CORVINTA_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QStringLiteral(CALENDAR_GOLDEN_DIR));
        ASSERT_TRUE(actual.save(referencePath));
    }
    const QImage expected(referencePath);
    // Fails with the path when no reference picture can be read.
    ASSERT_FALSE(expected.isNull()) << "no reference " << referencePath.toStdString();
    QImage difference;
    const double share =
        differingShare(actual, expected.convertToFormat(QImage::Format_ARGB32), difference);
    // The allowed share: a 700 by 400 page has 280 000 pixels, so up to 560 may differ.
    if (share > 0.002) {
        const QDir output(QStringLiteral(CALENDAR_GOLDEN_OUTPUT_DIR));
        QDir().mkpath(output.path());
        actual.save(output.filePath(QStringLiteral("actual-") + name));
        difference.save(output.filePath(QStringLiteral("difference-") + name));
        ADD_FAILURE() << share * 100 << "% of the pixels differ; see "
                      << output.path().toStdString();
    }
}

// Runs once for the screen preset preset0 and once for the report preset preset3, each test named
// after its enum value.
INSTANTIATE_TEST_SUITE_P(Presets, CalendarPageGoldenTest,
                         ::testing::Values(Preset::preset0, Preset::preset3), [](const auto& info) {
                             return "preset" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
