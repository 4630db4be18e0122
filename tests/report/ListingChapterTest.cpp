#include "report/ListingChapter.h"

#include "report/DistanceFormatter.h"
#include "report/ReportFixture.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace reportfixture;
using foundation::DateInterval;

namespace {

const QChar nbsp(0x00A0);

CustodyLocation place(double latitude, const QString& title) {
    CustodyLocation location;
    location.type = CustodyLocation::LocationType::userSpecified;
    location.coordinate = {latitude, 13.4};
    location.title = title;
    return location;
}

// A place the given number of metres north of place(52.5, …).
CustodyLocation placeNorth(double metres, const QString& title) {
    return place(52.5 + metres / 111195.0, title);
}

BlobItem imageItem(QSize size, const QString& title = QStringLiteral("photo")) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return BlobItem{CustodyEvent::newIdentifier(), data, QStringLiteral("public.png"),
                    BlobItem::Purpose::image, title};
}

bool hasBackground(const text::AttributedText& text, const QColor& color) {
    for (const auto& run : text.runs()) {
        if (run.attributes.backgroundColor == color) {
            return true;
        }
    }
    return false;
}

class ListingChapterTest : public ::testing::Test {
protected:
    ListingChapterTest()
        : span{foundation::Calendar::current(),
               DateInterval(berlin(2026, 3, 1), berlin(2026, 4, 1)),
               {caregiver("A")},
               {child("X")},
               CustodyTopic::unspecified()},
          chapter(ReportRenderContext{nullptr, nullptr, ReportSettings()}, span) {}

    foundation::ScopedEnvironment environment;
    LogCapture log;
    ReportSpan span;
    ListingChapter chapter;
    text::ParagraphStyle paragraph;
};

TEST_F(ListingChapterTest, TitleLines) {
    struct Case {
        const char* name;
        EventSpec spec;
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {"care inside the span",
         {.from = berlin(2026, 3, 2, 10), .to = berlin(2026, 3, 2, 12, 30)},
         "Visit",
         u"Visit \u2219 2h 30'"_qs},
        {"care continued from before the span",
         {.from = berlin(2026, 2, 28, 10), .to = berlin(2026, 3, 1, 10)},
         "Visit",
         u"Visit (continued) \u2219 24h (1 night(s))"_qs},
        {"call without length",
         {.type = CustodyEventType::call, .from = berlin(2026, 3, 2), .to = berlin(2026, 3, 2)},
         "Call",
         u"Call \u2219 0'"_qs},
        {"memo", {.type = CustodyEventType::memo, .from = berlin(2026, 3, 2)}, "Note", "Note"},
        {"expense shared by two children",
         {.type = CustodyEventType::expense,
          .from = berlin(2026, 3, 2),
          .to = berlin(2026, 3, 2),
          .beneficiaries = {"X", "Y"},
          .amount = "25.5"},
         "Books",
         u"Books \u2219 12.75"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = event(c.spec);
        e.title = c.title;
        EXPECT_EQ(chapter.eventTitleText(e, span), c.expected);
    }
}

TEST_F(ListingChapterTest, ExpenseWithoutBeneficiariesHasNoAmountOrDeviation) {
    auto e = event({.type = CustodyEventType::expense,
                    .from = berlin(2026, 3, 2),
                    .to = berlin(2026, 3, 2),
                    .beneficiaries = {},
                    .amount = "10"});
    e.title = QStringLiteral("Books");
    e.plannedAmount = *foundation::Decimal::parse("5");
    EXPECT_EQ(chapter.eventTitleText(e, span), QStringLiteral("Books"));
    EXPECT_TRUE(log.contains("Unable to calculate amount"));
    EXPECT_TRUE(log.contains("Error in CustodyEvent.beneficiariesCountFactor: No beneficiaries"));
    EXPECT_FALSE(chapter.deviationAttributedText(e, span, paragraph));
}

TEST_F(ListingChapterTest, DateLinesUseTheActualDates) {
    auto care = event({.from = berlin(2026, 3, 2, 10), .to = berlin(2026, 3, 3, 18)});
    care.plannedDateFrom = berlin(2026, 3, 1);
    EXPECT_EQ(
        chapter.eventDateText(care),
        u"from Monday, Mar 2, 2026 at 10:00\u202FAM to Tuesday, Mar 3, 2026 at 6:00\u202FPM"_qs);
    const auto memo = event({.type = CustodyEventType::memo, .from = berlin(2026, 3, 2, 9)});
    EXPECT_EQ(chapter.eventDateText(memo), u"Monday, Mar 2, 2026 at 9:00\u202FAM"_qs);
}

TEST_F(ListingChapterTest, DeviationLines) {
    auto e = event({.from = berlin(2026, 3, 2), .to = berlin(2026, 3, 3)});
    e.deviationReason = CustodyDeviationReason::disagreement;
    const auto markOnly = chapter.deviationAttributedText(e, span, paragraph);
    ASSERT_TRUE(markOnly);
    EXPECT_EQ(markOnly->string(), QStringLiteral("Disagreement"));
    EXPECT_TRUE(hasBackground(*markOnly, QColor(Qt::red)));

    e.deviationReason = CustodyDeviationReason::none;
    e.status = CustodyEventStatus::canceled;
    const auto canceled = chapter.deviationAttributedText(e, span, paragraph);
    ASSERT_TRUE(canceled);
    EXPECT_FALSE(canceled->string().startsWith(u' '));
}

TEST_F(ListingChapterTest, LocationLines) {
    using DL = CustodyDateLocation;
    const auto actualAt = [](CustodyLocation location, bool confirmed = false) {
        return DL{std::move(location), CustodyDateType::dateFrom, confirmed};
    };
    const auto plannedAt = [](CustodyLocation location) {
        return DL{std::move(location), CustodyDateType::plannedDateFrom, false};
    };
    const auto home = place(52.5, QStringLiteral("Home"));
    struct Case {
        const char* name;
        std::optional<DL> actual;
        std::optional<DL> planned;
        std::optional<QString> expected;
        bool confirmationMark;
    };
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, std::nullopt, false},
        {"planned only", std::nullopt, plannedAt(home), u"Pickup: Home"_qs, false},
        {"within tolerance", actualAt(placeNorth(100, u"School"_qs)), plannedAt(home),
         u"Pickup: School"_qs, false},
        {"far from the plan", actualAt(placeNorth(200, u"School"_qs)), plannedAt(home),
         u"Pickup: School (660\u00A0ft\u00A0away\u00A0from\u00A0planned\u00A0location)"_qs, false},
        {"confirmed without plan", actualAt(home, true), std::nullopt, u"Pickup: Home Confirmed"_qs,
         true},
        {"actual without address", actualAt(place(52.5, QString())), plannedAt(home), std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = chapter.dateLocationAttributedText(CustodyEventType::care, c.actual,
                                                             c.planned, paragraph);
        ASSERT_EQ(line.has_value(), c.expected.has_value());
        if (line) {
            EXPECT_EQ(line->string(), *c.expected);
            EXPECT_EQ(hasBackground(*line, QColor(24, 112, 42)), c.confirmationMark);
        }
    }
    EXPECT_TRUE(log.contains("No completeAddress"));
}

TEST_F(ListingChapterTest, LocationLinesOfAnEvent) {
    auto care = event({.from = berlin(2026, 3, 2), .to = berlin(2026, 3, 3)});
    care.locationFrom = care.plannedLocationFrom = place(52.5, QStringLiteral("Home"));
    care.locationTo = care.plannedLocationTo = place(52.5, QStringLiteral("School"));
    QStringList lines;
    for (const auto& line : chapter.dateLocationAttributedTexts(care, paragraph)) {
        lines.append(line.string());
    }
    EXPECT_EQ(lines, (QStringList{u"Pickup: Home"_qs, u"Drop-off: School"_qs}));

    auto call = care;
    call.type = CustodyEventType::call;
    EXPECT_TRUE(chapter.dateLocationAttributedTexts(call, paragraph).isEmpty());
}

TEST_F(ListingChapterTest, TagAndAttachmentLines) {
    auto e = event({.from = berlin(2026, 3, 2), .to = berlin(2026, 3, 3)});
    EXPECT_FALSE(chapter.bestInterestsAttributedText(e, paragraph));
    e.bestInterestTags = {BestInterestTag(0)};
    const auto tags = chapter.bestInterestsAttributedText(e, paragraph);
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->string().startsWith(u"Best Interests Factors: "_qs));

    const std::vector<BlobItem> untitled = {imageItem({2, 2}, QString())};
    EXPECT_FALSE(chapter.attachmentsAttributedText(untitled, paragraph));
    const std::vector<BlobItem> items = {imageItem({2, 2}, u"school_report"_qs),
                                         imageItem({2, 2}, QString()), imageItem({2, 2}, u"x"_qs)};
    const auto attachments = chapter.attachmentsAttributedText(items, paragraph);
    ASSERT_TRUE(attachments);
    EXPECT_EQ(attachments->string(), u"Attachments: \"School Report\", \"X\""_qs);
}

TEST_F(ListingChapterTest, ImagesAreScaledToFitTheBox) {
    auto document = imageItem({10, 10});
    document.purpose = BlobItem::Purpose::document;
    auto damaged = imageItem({10, 10});
    damaged.data = QByteArray("not an image");
    const std::vector<BlobItem> items = {imageItem({320, 240}), document, damaged,
                                         imageItem({3000, 4000})};
    const auto images = chapter.scaledImages(items);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].size(), QSize(640, 480));
    EXPECT_EQ(images[1].size(), QSize(640, 853));
    EXPECT_TRUE(log.contains("No image"));
    EXPECT_TRUE(log.contains("Failed to extract some images from blobItems"));
}

TEST(DistanceFormatterTest, MetricAndImperialTexts) {
    struct Case {
        const char* locale;
        double metres;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE", 154, "150 m"},
        {"de_DE", 1234, "1,2 km"},
        {"de_DE", 25400, "25 km"},
        {"en_US", 200, "660 ft"},
        {"en_US", 1609.344 * 2.34, "2.3 mi"},
        {"en_US", -5, "0 ft"},
        {"en_GB", 200, "200 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const DistanceFormatter formatter{foundation::Locale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(formatter.string(c.metres), QString::fromUtf8(c.expected));
    }
}

}  // namespace

namespace {

TEST_F(ListingChapterTest, ATransparentPhotoIsDrawnOnWhite) {
    // Clear everywhere except a half-transparent red square in the middle.
    QImage image(QSize(64, 128), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 48; y < 80; ++y) {
        for (int x = 16; x < 48; ++x) {
            image.setPixelColor(x, y, QColor(255, 0, 0, 128));
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const BlobItem item{CustodyEvent::newIdentifier(), data, QStringLiteral("public.png"),
                        BlobItem::Purpose::image, QStringLiteral("logo")};
    const auto images = chapter.scaledImages({item});
    ASSERT_EQ(images.size(), 1);
    const QImage& bitmap = images.first();
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(bitmap.pixelColor(bitmap.width() - 1, bitmap.height() - 1), QColor(Qt::white));
    const QColor middle = bitmap.pixelColor(bitmap.width() / 2, bitmap.height() / 2);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_EQ(middle.red(), 255);
    EXPECT_NEAR(middle.green(), 127, 2);
}

TEST_F(ListingChapterTest, AVeryWidePhotoStaysWithinTheBox) {
    const auto images = chapter.scaledImages({imageItem({20000, 10})});
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().size(), QSize(640, 1));
}

}  // namespace
