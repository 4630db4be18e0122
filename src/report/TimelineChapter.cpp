/*
 * Builds the journal chapter from the actual events of the span, read once by the constructor.
 * subspans gives the whole span in the timeline layout, otherwise one copy per selected
 * best-interest tag, and sections walks each subspan month by month. Each month keeps the
 * prefetched events that pass the type, disagreement and planned-off filters and fall in that
 * month, sorts them by start and turns each into a row. Each row re-reads its event with
 * attachments from the store and adds the event's document items to the attachments list once
 * each. Cancellation is checked between months and between events.
 */
#include "report/TimelineChapter.h"

#include "report/RenderableImageCollection.h"
#include "report/RenderablePersonDrawing.h"
#include "report/ReportEvents.h"
#include "report/ReportRenderer.h"
#include "report/ReportText.h"

#include "core/BestInterestTag.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/UserInterfaceComponent.h"
#include "database/CustodyEventFromObject.h"
#include "database/EventManagedObject.h"

#include "platform/foundation/DateFormatter.h"

#include <algorithm>

using text::AttributedText;
using text::ParagraphStyle;

namespace {

// All row errors are logged under this source name and the eventRow function name.
const char* const sourceFile = "TimelineChapter";
const QString rowFunction = QStringLiteral("eventRow(_:subspan:)");

void logRowError(const QString& message) { LOG_ERROR_IN(sourceFile, message, rowFunction); }

// Defaults to no status, a default paragraph and no extra run attributes.
ReportRenderablePointer textItem(ReportTextStyle style, const QString& string,
                                 const std::optional<CustodyEventStatus>& status = std::nullopt,
                                 const ParagraphStyle& paragraph = {},
                                 const std::optional<text::TextRunAttributes>& attributes = {}) {
    return RenderableText::make(reportText(style, paragraph, status, attributes, string));
}

ReportCell cellOf(const QString& columnID, QList<ReportRenderablePointer> content,
                  BorderStyle borderStyle) {
    ReportCell cell;
    cell.content = std::move(content);
    cell.columnID = columnID;
    cell.borderStyle = borderStyle;
    return cell;
}

// Keeps, in their original order, the persons sharing at least one identifier with the list.
std::vector<CustodyPerson> matching(const QList<CustodyPerson>& persons,
                                    const QStringList& identifiers) {
    std::vector<CustodyPerson> result;
    for (const auto& person : persons) {
        if (person.hasCommonIdentifiers(identifiers)) {
            result.push_back(person);
        }
    }
    return result;
}

// Without a context or with an empty identifier, returns nothing without touching the store.
// Attachments are loaded only when asked for.
std::optional<CustodyEvent> storedEvent(const QString& identifier, bool withAttachments,
                                        objectstore::ManagedObjectContext* context) {
    if (!context || identifier.isEmpty()) {
        return std::nullopt;
    }
    const auto object = EventManagedObject::fetchObjectWithIdentifier(identifier, *context);
    if (!object) {
        return std::nullopt;
    }
    return custodyEventFromManagedObject(*object, withAttachments);
}

}  // namespace

TimelineChapter::TimelineChapter(ReportRenderContext context, ReportSpan span)
    : ListingChapter(std::move(context), std::move(span)) {
    // The store is read once here for the whole span; each month section filters this list instead
    // of fetching again.
    m_prefetched = reportevents::fetchActual(this->span().dateInterval, std::nullopt,
                                             this->context().managedObjectContext);
}

QList<ReportSpan> TimelineChapter::subspans() const {
    // The timeline layout yields one subspan with an unspecified topic, titled as the journal.
    // Otherwise there is one subspan per selected tag, titled by that tag, and no selected tags
    // means no subspans.
    if (context().settings.timelineLayoutOrDefault() == TimelineChapterLayout::timeline) {
        return {span()};
    }
    QList<ReportSpan> result;
    for (const BestInterestTag tag : context().settings.selectedBestInterestsTags()) {
        ReportSpan subspan = span();
        subspan.topic = CustodyTopic::tagged(tag);
        result.append(subspan);
    }
    return result;
}

std::optional<QString> TimelineChapter::chapterTitle(const ReportSpan& subspan) const {
    if (subspan.topic.isUnspecified()) {
        return localized(QStringLiteral("CUSTODY JOURNAL"));
    }
    return title(*subspan.topic.bestInterestTag);
}

QList<ReportSection> TimelineChapter::sections(const ReportSpan& subspan) const {
    QList<ReportSection> result;
    // A month without rows gives no section. When cancelled, the sections built so far are
    // returned.
    for (const auto& month : monthlyIntervals(subspan.dateInterval, true, subspan.calendar)) {
        if (isCancelled()) {
            break;
        }
        ReportSpan monthSpan = subspan;
        monthSpan.dateInterval = month;
        if (auto section = monthSection(monthSpan)) {
            result.append(std::move(*section));
        }
    }
    return result;
}

std::optional<ReportSection> TimelineChapter::monthSection(const ReportSpan& subspan) const {
    const auto& settings = context().settings;
    const auto types = settings.selectedTimelineEventTypes();
    const auto filter = settings.timelineDisagreementsFilterOrDefault();
    const bool plannedOff = settings.plannedOffOrDefault();
    // The list holds pointers into m_prefetched, which must not change while they are in use. With
    // planned-off on, both planned events and virtual spots are dropped.
    std::vector<const CustodyEvent*> kept;
    for (const auto& event : m_prefetched) {
        if (std::find(types.begin(), types.end(), event.type) == types.end() ||
            !accepts(filter, event) || !subspan.includes(event, false) ||
            (plannedOff && (event.status == CustodyEventStatus::planned ||
                            event.status == CustodyEventStatus::virtualSpot))) {
            continue;
        }
        kept.push_back(&event);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CustodyEvent* a, const CustodyEvent* b) {
        return a->dateFrom < b->dateFrom;
    });
    QList<ReportRow> rows;
    for (const CustodyEvent* event : kept) {
        if (isCancelled()) {
            break;
        }
        if (auto row = eventRow(*event, subspan)) {
            rows.append(std::move(*row));
        }
    }
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    rows.prepend(monthHeadingRow(subspan));
    ReportSection section;
    section.rows = std::move(rows);
    section.fixedCellWidthByColumnID = {{QStringLiteral("main"), mainColumnWidth}};
    section.strechableColumnIDs = {QStringLiteral("headerRowTitle"), QStringLiteral("main")};
    return section;
}

ReportRow TimelineChapter::monthHeadingRow(const ReportSpan& subspan) const {
    const auto start = subspan.dateInterval.start();
    // The heading is the month symbol and the year; a year that cannot be computed prints as 0.
    const QString heading = monthSymbol(start) + u' ' + QString::number(year(start).value_or(0));
    ReportRow row;
    row.cells = {cellOf(QStringLiteral("headerRowTitle"),
                        {textItem(ReportTextStyle::style7, heading)}, BorderStyle::basicMedium)};
    row.verticalAlignment = VerticalAlignment::bottom;
    row.keepWithNext = true;
    return row;
}

std::optional<foundation::Date> TimelineChapter::lastModificationDate(
    const CustodyEvent& event) const {
    // A virtual spot takes its modification date from the stored event named by its
    // recurrenceIdentifier. It falls back to its own date when that event cannot be found.
    if (event.status == CustodyEventStatus::virtualSpot) {
        if (const auto series =
                storedEvent(event.recurrenceIdentifier, false, context().managedObjectContext)) {
            return series->lastManagedObjectModificationDate;
        }
    }
    return event.lastManagedObjectModificationDate;
}

std::optional<QUrl> TimelineChapter::linkURL(const QString& text) {
    // Parsed strictly. Relative URLs and those isReportLinkURL rejects give no link, so the text
    // is still printed, just without link attributes.
    const QUrl url(text, QUrl::StrictMode);
    if (url.isRelative() || !isReportLinkURL(url)) {
        return std::nullopt;
    }
    return url;
}

QColor TimelineChapter::linkColor() { return QColor(0, 104, 218); }

std::optional<ReportRow> TimelineChapter::eventRow(const CustodyEvent& prefetched,
                                                   const ReportSpan& subspan) const {
    // The row uses a fresh read from the store that includes attachments, not the prefetched copy.
    // If the event is gone, the row is dropped and the error logged.
    const auto fresh = storedEvent(prefetched.identifier, true, context().managedObjectContext);
    if (!fresh) {
        logRowError(QStringLiteral("No custodyEvent"));
        return std::nullopt;
    }
    const CustodyEvent& event = *fresh;
    const auto& settings = context().settings;
    // Details appear only where the event ends inside this month, or where it runs past the whole
    // span. An event from late in one month to early the next appears in both months but shows
    // notes, link and attachments only in the second.
    const bool showDetails =
        event.dateTo <= subspan.dateInterval.end() || event.dateTo > span().dateInterval.end();
    const auto lastModified = lastModificationDate(event);

    QList<ReportRenderablePointer> indicator;
    const auto caregivers = matching(subspan.caregivers, {event.caregiver});
    // Without a matching caregiver the indicator cell stays empty and only an error is logged.
    if (caregivers.empty()) {
        logRowError(QStringLiteral("No person for personIndicator"));
    } else {
        indicator.append(std::make_shared<RenderablePersonDrawing>(
            caregivers.front(), personIndicatorDimension,
            RenderablePersonDrawing::DrawingStyle::square));
    }

    const ParagraphStyle paragraph;
    QList<ReportRenderablePointer> main;
    main.append(textItem(ReportTextStyle::style10, eventTitleText(event, subspan), event.status));
    if (const auto persons =
            caregiversBeneficiariesText(UserInterfaceComponent::reportTimelineRow, caregivers,
                                        matching(subspan.beneficiaries, event.beneficiaries))) {
        main.append(textItem(ReportTextStyle::style8, *persons, event.status));
    } else {
        logRowError(QStringLiteral("No caregiversBeneficiariesText"));
    }
    main.append(textItem(ReportTextStyle::style8, eventDateText(event)));
    if (auto deviation = deviationAttributedText(event, subspan, paragraph)) {
        main.append(RenderableText::make(std::move(*deviation)));
    }
    if (!settings.timelineLocationsOffOrDefault()) {
        for (auto& line : dateLocationAttributedTexts(event, paragraph)) {
            main.append(RenderableText::make(std::move(line)));
        }
    }
    if (settings.timelineLayoutOrDefault() == TimelineChapterLayout::timeline) {
        if (auto tags = bestInterestsAttributedText(event, paragraph)) {
            main.append(RenderableText::make(std::move(*tags)));
        }
    }
    if (showDetails) {
        if (!settings.timelineNotesOffOrDefault() && !event.notes.isEmpty()) {
            main.append(textItem(ReportTextStyle::style8, event.notes));
        }
        if (!settings.timelineURLTextOffOrDefault() && !event.urlString.isEmpty()) {
            // A long URL is cut at the tail. The link color and target are set only when linkURL
            // accepts it.
            ParagraphStyle truncating;
            truncating.lineBreakMode = text::LineBreakMode::truncatingTail;
            std::optional<text::TextRunAttributes> link;
            if (const auto url = linkURL(event.urlString)) {
                link.emplace();
                link->foregroundColor = linkColor();
                link->link = *url;
            }
            main.append(
                textItem(ReportTextStyle::style8, event.urlString, std::nullopt, truncating, link));
        }
        if (!event.blobContainer) {
            logRowError(QStringLiteral("No blobContainer"));
        } else {
            const auto& items = event.blobContainer->items;
            if (!settings.timelineDocumentsOffOrDefault()) {
                // Documents are listed per event and also added to the attachments list, checked
                // by identifier, so a document shared by several events is added there once.
                std::vector<BlobItem> documents;
                for (const auto& item : items) {
                    if (item.purpose != BlobItem::Purpose::document) {
                        continue;
                    }
                    documents.push_back(item);
                    const bool known = std::any_of(
                        attachments.begin(), attachments.end(),
                        [&](const BlobItem& other) { return other.identifier == item.identifier; });
                    if (!known) {
                        attachments.push_back(item);
                    }
                }
                if (auto names = attachmentsAttributedText(documents, paragraph)) {
                    main.append(RenderableText::make(std::move(*names)));
                }
            }
            if (!settings.timelinePhotosOffOrDefault()) {
                // Photos are scaled by scaledImages; an empty result adds nothing.
                auto images = scaledImages(items);
                if (!images.isEmpty()) {
                    main.append(RenderableImageCollection::make(std::move(images)));
                }
            }
        }
    }
    if (settings.timelineLastModifiedDateOff == false && lastModified) {
        // The formatter is built on first use and then kept for later rows.
        if (!m_lastModifiedFormatter) {
            m_lastModifiedFormatter.emplace();
            m_lastModifiedFormatter->setLocalizedDateFormatFromTemplate(QStringLiteral("yMMMdjmm"));
        }
        main.append(textItem(ReportTextStyle::style2,
                             localized(QStringLiteral("LAST MODIFIED: [DATE]"),
                                       {{QStringLiteral("[DATE]"),
                                         m_lastModifiedFormatter->string(*lastModified)}})));
    }

    // The two cells of each row: the caregiver drawing and the column of texts and images.
    ReportRow row;
    row.cells = {cellOf(QStringLiteral("personIndicator"), indicator, BorderStyle::basic),
                 cellOf(QStringLiteral("main"), main, BorderStyle::basic)};
    return row;
}
