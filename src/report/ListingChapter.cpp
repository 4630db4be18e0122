#include "report/ListingChapter.h"

#include "report/ReportDeviationText.h"
#include "report/ReportText.h"

#include "core/BestInterestTag.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

#include <QPainter>

using text::AttributedText;
using text::ParagraphStyle;
using text::TextRunAttributes;

namespace {

constexpr auto plainStyle = ReportTextStyle::style8;
constexpr auto mediumStyle = ReportTextStyle::style10;

AttributedText plain(const ParagraphStyle& paragraphStyle, const QString& string,
                     const std::optional<TextRunAttributes>& attributes = std::nullopt) {
    return reportText(plainStyle, paragraphStyle, std::nullopt, attributes, string);
}

AttributedText medium(const ParagraphStyle& paragraphStyle, const QString& string,
                      const std::optional<TextRunAttributes>& attributes = std::nullopt) {
    return reportText(mediumStyle, paragraphStyle, std::nullopt, attributes, string);
}

QString nonBreaking(QString text) { return text.replace(u' ', QChar(0x00A0)); }

std::optional<foundation::Decimal> shareFactor(const CustodyEvent& event,
                                               const ReportSpan& subspan) {
    const std::vector<CustodyPerson> beneficiaries(subspan.beneficiaries.begin(),
                                                   subspan.beneficiaries.end());
    return event.beneficiariesCountFactor(beneficiaries);
}

}  // namespace

ListingChapter::ListingChapter(ReportRenderContext context, ReportSpan span)
    : ReportChapter(std::move(context), std::move(span)) {
    m_eventDateFormatter.setFormattingContext(foundation::DateFormatter::Context::middleOfSentence);
    m_eventDateFormatter.setDateStyle(foundation::DateFormatter::Style::mediumStyle);
    m_eventDateFormatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    m_eventTimeFormatter.setFormattingContext(foundation::DateFormatter::Context::middleOfSentence);
    m_eventTimeFormatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    m_eventTimeFormatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    m_amountFormatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);
    m_amountFormatter.setMinimumFractionDigits(2);
    m_amountFormatter.setMaximumFractionDigits(2);
}

QString ListingChapter::eventTitleText(const CustodyEvent& event, const ReportSpan& subspan) const {
    QString first = event.title;
    if (event.dateFrom < subspan.dateInterval.start()) {
        first += QStringLiteral(" (") + localized(QStringLiteral("CONTINUED")).toLower() + u')';
    }
    QStringList parts = {first};
    const auto interval = event.dateInterval();
    switch (event.type) {
        case CustodyEventType::expense:
            if (const auto factor = shareFactor(event, subspan)) {
                const QString amount = m_amountFormatter.string(event.amount * *factor);
                if (!amount.isEmpty()) {
                    parts.append(amount);
                }
            } else {
                LOG_ERROR(QStringLiteral("Unable to calculate amount"),
                          QStringLiteral("eventTitleText(_:subspan:)"));
            }
            break;
        case CustodyEventType::care:
            if (const auto text = durationTextWithNights(interval); text && !text->isEmpty()) {
                parts.append(*text);
            }
            break;
        case CustodyEventType::call:
            parts.append(hoursAndMinutesTextOrZero(interval));
            break;
        case CustodyEventType::memo:
            break;
    }
    return parts.join(QStringLiteral(" \u2219 "));
}

QString ListingChapter::eventDateText(const CustodyEvent& event) const {
    const foundation::DateFormatter& dateFormatter = m_eventDateFormatter;
    const foundation::DateFormatter& timeFormatter = m_eventTimeFormatter;
    if (event.type == CustodyEventType::care) {
        return localized(
            QStringLiteral("FROM [WEEKDAYFROM], [DATEFROM] AT [TIMEFROM] TO [WEEKDAYTO], "
                           "[DATETO] AT [TIMETO]"),
            {{QStringLiteral("[WEEKDAYFROM]"), weekdaySymbol(event.dateFrom)},
             {QStringLiteral("[DATEFROM]"), dateFormatter.string(event.dateFrom)},
             {QStringLiteral("[TIMEFROM]"), timeFormatter.string(event.dateFrom)},
             {QStringLiteral("[WEEKDAYTO]"), weekdaySymbol(event.dateTo)},
             {QStringLiteral("[DATETO]"), dateFormatter.string(event.dateTo)},
             {QStringLiteral("[TIMETO]"), timeFormatter.string(event.dateTo)}});
    }
    return localized(QStringLiteral("[WEEKDAY], [DATE] AT [TIME]"),
                     {{QStringLiteral("[WEEKDAY]"), weekdaySymbol(event.dateFrom)},
                      {QStringLiteral("[DATE]"), dateFormatter.string(event.dateFrom)},
                      {QStringLiteral("[TIME]"), timeFormatter.string(event.dateFrom)}});
}

std::optional<AttributedText> ListingChapter::deviationAttributedText(
    const CustodyEvent& event, const ReportSpan& subspan,
    const ParagraphStyle& paragraphStyle) const {
    return reportDeviationText(event, subspan, paragraphStyle);
}

QList<AttributedText> ListingChapter::dateLocationAttributedTexts(
    const CustodyEvent& event, const ParagraphStyle& paragraphStyle) const {
    QList<AttributedText> lines;
    const std::pair<CustodyDateType, CustodyDateType> pairs[] = {
        {CustodyDateType::dateFrom, CustodyDateType::plannedDateFrom},
        {CustodyDateType::dateTo, CustodyDateType::plannedDateTo}};
    for (const auto& [actual, planned] : pairs) {
        if (auto line = dateLocationAttributedText(event.type, event.dateLocation(actual),
                                                   event.dateLocation(planned), paragraphStyle)) {
            lines.append(*line);
        }
    }
    return lines;
}

std::optional<AttributedText> ListingChapter::dateLocationAttributedText(
    CustodyEventType custodyEventType, const std::optional<CustodyDateLocation>& actualDateLocation,
    const std::optional<CustodyDateLocation>& plannedDateLocation,
    const ParagraphStyle& paragraphStyle) const {
    if (!actualDateLocation && !plannedDateLocation) {
        return std::nullopt;
    }
    const CustodyDateLocation& shown =
        actualDateLocation ? *actualDateLocation : *plannedDateLocation;
    const auto address = shown.location.titleAndAddress();
    if (!address) {
        LOG_ERROR(QStringLiteral("No completeAddress"),
                  QStringLiteral("dateLocationAttributedText(custodyEventType:actualDateLocation:"
                                 "plannedDateLocation:paragraphStyle:)"));
        return std::nullopt;
    }
    const QString label = CustodyLocation::label(custodyEventType, true, shown.dateType);
    AttributedText result = plain(paragraphStyle, label + QStringLiteral(": ") + *address);
    if (actualDateLocation) {
        if (actualDateLocation->confirmed) {
            TextRunAttributes mark;
            mark.foregroundColor = QColor(Qt::white);
            mark.backgroundColor = QColor(24, 112, 42);
            result.append(plain(paragraphStyle, QStringLiteral(" ")));
            result.append(plain(
                paragraphStyle,
                nonBreaking(localized(QStringLiteral("LOCATION CONFIRMED / VERY SHORT"))), mark));
        }
        if (plannedDateLocation) {
            const auto distance = actualDateLocation->location.distance(
                plannedDateLocation->location, CustodyLocation::DistanceTolerance::medium);
            if (distance && *distance > 0) {
                TextRunAttributes red;
                red.foregroundColor = QColor(Qt::red);
                const QString note =
                    u'(' +
                    localized(
                        QStringLiteral("[DISTANCE] AWAY FROM PLANNED LOCATION"),
                        {{QStringLiteral("[DISTANCE]"), m_distanceFormatter.string(*distance)}}) +
                    u')';
                result.append(plain(paragraphStyle, QStringLiteral(" ")));
                result.append(medium(paragraphStyle, nonBreaking(note), red));
            }
        }
    }
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<AttributedText> ListingChapter::bestInterestsAttributedText(
    const CustodyEvent& event, const ParagraphStyle& paragraphStyle) const {
    if (event.bestInterestTags.empty()) {
        return std::nullopt;
    }
    QStringList titles;
    for (const BestInterestTag tag : event.bestInterestTags) {
        titles.append(title(tag));
    }
    AttributedText result = medium(
        paragraphStyle, localized(QStringLiteral("BEST INTERESTS FACTORS")) + QStringLiteral(": "));
    result.append(plain(paragraphStyle, titles.join(QStringLiteral(", "))));
    return result;
}

std::optional<AttributedText> ListingChapter::attachmentsAttributedText(
    const std::vector<BlobItem>& blobItems, const ParagraphStyle& paragraphStyle) const {
    QStringList titles;
    for (const auto& item : blobItems) {
        if (const auto title =
                strings::capitalizedWordsEnclosed(item.title, QStringLiteral("\""))) {
            titles.append(*title);
        }
    }
    if (titles.isEmpty()) {
        return std::nullopt;
    }
    AttributedText result =
        medium(paragraphStyle, localized(QStringLiteral("ATTACHMENTS")) + QStringLiteral(": "));
    result.append(plain(paragraphStyle, titles.join(QStringLiteral(", "))));
    return result;
}

QList<QImage> ListingChapter::scaledImages(const std::vector<BlobItem>& blobItems) const {
    QList<QImage> images;
    qsizetype kept = 0;
    for (const auto& item : blobItems) {
        if (item.purpose != BlobItem::Purpose::image) {
            continue;
        }
        ++kept;
        const auto image = item.image();
        if (!image || image->isNull()) {
            LOG_ERROR(QStringLiteral("No image"), QStringLiteral("scaledImages(from:)"));
            continue;
        }
        const QSizeF size = image->deviceIndependentSize();
        if (size.width() <= 0 || size.height() <= 0) {
            LOG_ERROR(QStringLiteral("No image"), QStringLiteral("scaledImages(from:)"));
            continue;
        }
        const qreal factor = std::min(imageBoxWidth / size.width(), imageBoxHeight / size.height());
        const QSize target(std::max(1, qRound(size.width() * factor)),
                           std::max(1, qRound(size.height() * factor)));
        QImage bitmap(target, QImage::Format_ARGB32_Premultiplied);
        if (bitmap.isNull()) {
            continue;
        }
        // A transparent photo shows white behind it, as on paper.
        bitmap.fill(Qt::white);
        {
            QPainter painter(&bitmap);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), *image);
        }
        images.append(bitmap);
    }
    if (images.size() < kept) {
        LOG_ERROR(QStringLiteral("Failed to extract some images from blobItems"),
                  QStringLiteral("scaledImages(from:)"));
    }
    return images;
}
