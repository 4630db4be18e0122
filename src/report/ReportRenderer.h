#pragma once

// Renders the whole PDF report into one file: the enabled chapters in the
// order calendar, statement, expense summary, timeline, each paginating
// itself within what is left of the 200-page budget, then the pages of the
// PDF documents attached to the listed events, appended as they are (own
// page sizes, text kept). Runs synchronously on the caller's thread (the
// background report operation), stops at the cancellation flag's checks and
// reports its progress page by page.
//
// The file is written beside the destination under a temporary name and
// moved into place only on success, so a failed or cancelled rendering
// leaves nothing at the destination (and removes what was there).

#include "report/ReportRenderTypes.h"
#include "report/ReportSettings.h"

#include "core/BlobItem.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/OperationQueue.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ReportChapter;
struct ReportSpan;
class ReportPdfContext;

namespace objectstore {
class ManagedObjectContext;
}

class ReportRenderer {
public:
    static constexpr int maximumPageCount = 200;

    ReportRenderer(objectstore::ManagedObjectContext* managedObjectContext,
                   foundation::Calendar calendar, ReportSettings settings,
                   std::optional<foundation::CancellationFlag> observedOperation = std::nullopt);
    virtual ~ReportRenderer() = default;

    // Writes the report to the file (replacing it); on an error no file is
    // left there.
    virtual ReportRenderResult renderReport(const QString& destinationPath);

    // The pages a report may have (chapters and attachments together).
    int pageBudget = maximumPageCount;

    // Called on the rendering thread with `renderInProgress` true and the
    // pages written so far (of at most maximumPageCount).
    std::function<void(const ReportRenderResult&)> progressHandler;

protected:
    // The chapter of the type, or none for a chapter kind this build does
    // not render.
    virtual std::unique_ptr<ReportChapter> makeChapter(ChapterType type,
                                                       const ReportRenderContext& context,
                                                       const ReportSpan& span) const;

private:
    objectstore::ManagedObjectContext* m_managedObjectContext;
    foundation::Calendar m_calendar;
    ReportSettings m_settings;
    std::optional<foundation::CancellationFlag> m_observedOperation;
};

// Appends the pages of the PDF items to the PDF file at `pdfPath` (which may
// hold no page), writing the result to `outputPath`. Items of another type
// or that are no readable PDF (damaged, password-protected) are skipped with
// a line. A document that would take the pages past `maxPageCount` stops
// with pageLimitReached, its pages counted but not appended; pages of
// documents before it stay. `dropFirstPage` takes out the leading page of
// the file first. Answers the pages appended; false in `written` when the
// output could not be written.
struct AttachmentRenderResult {
    ReportRenderResult result;
    bool written = false;
};
AttachmentRenderResult renderAttachments(
    const std::vector<BlobItem>& items, const QString& pdfPath, bool dropFirstPage,
    const QString& outputPath, std::optional<int> maxPageCount,
    const std::optional<foundation::CancellationFlag>& observedOperation);

// Whether a link to the URL may go into the report: http, https and mailto
// only, so that texts from shared events cannot carry other live links.
bool isReportLinkURL(const QUrl& url);
