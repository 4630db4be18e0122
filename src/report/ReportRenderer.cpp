#include "report/ReportRenderer.h"

#include "report/CalendarChapter.h"
#include "report/ExpenseSummaryChapter.h"
#include "report/ReportChapter.h"
#include "report/ReportPdfContext.h"
#include "report/ReportSpan.h"
#include "report/StatementChapter.h"
#include "report/TimelineChapter.h"

#include "database/PersonManagedObject.h"

#include "platform/foundation/Log.h"
#include "core/UniformType.h"
#include "core/text/GraphicsContext.h"

#include "platform/foundation/Environment.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <exception>
#include <memory>

namespace {

// A name beside the destination that no other rendering uses.
QString temporaryPath(const QString& destinationPath, const QString& tag) {
    const QFileInfo info(destinationPath);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QLatin1Char('.') + tag +
                               QLatin1Char('-') +
                               QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool replaceFile(const QString& source, const QString& destination) {
    if (QFile::exists(destination) && !QFile::remove(destination)) {
        return false;
    }
    return QFile::rename(source, destination);
}

}  // namespace

ReportRenderer::ReportRenderer(objectstore::ManagedObjectContext* managedObjectContext,
                               foundation::Calendar calendar, ReportSettings settings,
                               std::optional<foundation::CancellationFlag> observedOperation)
    : m_managedObjectContext(managedObjectContext),
      m_calendar(std::move(calendar)),
      m_settings(std::move(settings)),
      m_observedOperation(std::move(observedOperation)) {}

std::unique_ptr<ReportChapter> ReportRenderer::makeChapter(ChapterType type,
                                                           const ReportRenderContext& context,
                                                           const ReportSpan& span) const {
    switch (type) {
        case ChapterType::statement:
            return std::make_unique<StatementChapter>(context, span);
        case ChapterType::expenseSummary:
            return std::make_unique<ExpenseSummaryChapter>(context, span);
        case ChapterType::timeline:
            return std::make_unique<TimelineChapter>(context, span);
        case ChapterType::calendar:
            return std::make_unique<CalendarChapter>(context, span);
    }
    return nullptr;
}

ReportRenderResult ReportRenderer::renderReport(const QString& destinationPath) {
    if (m_settings.userApproved != true) {
        return {false, 0, ReportRenderError::setupRequired};
    }
    std::vector<CustodyPerson> persons;
    if (m_managedObjectContext) {
        persons =
            PersonManagedObject::custodyPersons(PersonScope::primary, *m_managedObjectContext);
    }
    const foundation::Date reportTime = foundation::now();

    const QString chapterPath = temporaryPath(destinationPath, QStringLiteral("part"));
    ReportPdfContext pdf(chapterPath);
    if (!pdf.open()) {
        LOG_ERROR(QStringLiteral("No cgContext"), QStringLiteral("renderReport(destinationURL:)"));
        return {false, 0, ReportRenderError::unableToCreateCGContext};
    }
    int pagesSoFar = 0;
    if (progressHandler) {
        pdf.pageObserver = [this](int pages) { progressHandler({true, pages, std::nullopt}); };
    }

    ReportRenderResult result;
    std::vector<BlobItem> collected;
    {
        const text::ScopedGraphicsContext scope(pdf.painter());
        const ReportRenderContext context{&pdf, m_managedObjectContext, m_settings};
        const foundation::DateInterval period =
            m_settings.periodDateInterval(reportTime, foundation::Calendar::current());

        QList<CustodyPerson> caregivers;
        for (const CustodyPerson& person : persons) {
            if (m_settings.isSelectedCaregiver(person)) {
                caregivers.append(person);
            }
        }
        const std::vector<CustodyPerson> beneficiaryList =
            m_settings.deselectedBeneficiaries ? CustodyPerson::filterNotHavingCommonIdentifiers(
                                                     persons, *m_settings.deselectedBeneficiaries)
                                               : persons;
        const ReportSpan span{m_calendar, period, caregivers,
                              QList<CustodyPerson>(beneficiaryList.begin(), beneficiaryList.end()),
                              CustodyTopic::unspecified()};

        const std::vector<ChapterType> chapters = m_settings.enabledChapterTypes();
        for (std::size_t index = 0; index < chapters.size(); ++index) {
            if (m_observedOperation && m_observedOperation->isCancelled()) {
                result.error = ReportRenderError::cancelled;
                break;
            }
            std::unique_ptr<ReportChapter> chapter = makeChapter(chapters[index], context, span);
            if (chapter) {
                chapter->maxPageCount = pageBudget - pagesSoFar;
                chapter->observedOperation = m_observedOperation;
                chapter->generationDate = reportTime;
                const ReportRenderResult chapterResult = chapter->render();
                if (chapterResult.error) {
                    result.error = chapterResult.error;
                    pagesSoFar = 0;
                    break;
                }
                pagesSoFar += chapterResult.pageCount;
                for (const BlobItem& item : chapter->attachments) {
                    const bool known = std::any_of(
                        collected.begin(), collected.end(),
                        [&](const BlobItem& other) { return other.identifier == item.identifier; });
                    if (!known) {
                        collected.push_back(item);
                    }
                }
            }
            if (index + 1 < chapters.size() && pageBudget - pagesSoFar <= 0) {
                result.error = ReportRenderError::pageLimitReached;
                break;
            }
        }
    }
    const bool leadingBlank = pdf.hasLeadingBlankPage();
    const bool closed = pdf.close();

    QString finished = chapterPath;
    if (!closed) {
        LOG_ERROR(QStringLiteral("No cgContext"), QStringLiteral("renderReport(destinationURL:)"));
        result.error = result.error.value_or(ReportRenderError::unableToCreateCGContext);
    } else if (!result.error && (leadingBlank || !collected.empty())) {
        const QString mergedPath = temporaryPath(destinationPath, QStringLiteral("merged"));
        const AttachmentRenderResult attached =
            renderAttachments(collected, chapterPath, leadingBlank, mergedPath,
                              pageBudget - pagesSoFar, std::nullopt);
        pagesSoFar += attached.result.pageCount;
        result.error = attached.result.error;
        if (!attached.written) {
            QFile::remove(mergedPath);
            result.error = result.error.value_or(ReportRenderError::fileManagerFailure);
        } else {
            finished = mergedPath;
        }
    }
    if (!result.error && !replaceFile(finished, destinationPath)) {
        LOG_ERROR(QStringLiteral("Unable to move the report into place"),
                  QStringLiteral("renderReport(destinationURL:)"));
        result.error = ReportRenderError::fileManagerFailure;
    }
    QFile::remove(chapterPath);
    if (finished != chapterPath) {
        QFile::remove(finished);
    }
    if (result.error && QFile::exists(destinationPath)) {
        QFile::remove(destinationPath);
    }
    result.renderInProgress = false;
    result.pageCount = pagesSoFar;
    return result;
}

AttachmentRenderResult renderAttachments(
    const std::vector<BlobItem>& items, const QString& pdfPath, bool dropFirstPage,
    const QString& outputPath, std::optional<int> maxPageCount,
    const std::optional<foundation::CancellationFlag>& observedOperation) {
    AttachmentRenderResult answer;
    try {
        QPDF target;
        target.setSuppressWarnings(true);
        const QByteArray path = QFile::encodeName(pdfPath);
        target.processFile(path.constData());
        QPDFPageDocumentHelper pages(target);
        if (dropFirstPage) {
            const auto all = pages.getAllPages();
            if (!all.empty()) {
                pages.removePage(all.front());
            }
        }
        // Appended pages refer into their documents until the file is
        // written, so the documents and their bytes are kept until then.
        std::vector<std::pair<QByteArray, std::unique_ptr<QPDF>>> sources;
        int rendered = 0;
        for (const BlobItem& item : items) {
            if (item.uniformTypeIdentifier != UniformType::pdf) {
                printLine(QStringLiteral("Error in [BlobItem].render:inContext: Unsupported "
                                         "attachment format: ") +
                          item.uniformTypeIdentifier);
                continue;
            }
            auto source = std::make_unique<QPDF>();
            source->setSuppressWarnings(true);
            QByteArray bytes = item.data;
            std::vector<QPDFPageObjectHelper> documentPages;
            try {
                source->processMemoryFile(item.identifier.toUtf8().constData(), bytes.constData(),
                                          static_cast<size_t>(bytes.size()));
                documentPages = QPDFPageDocumentHelper(*source).getAllPages();
            } catch (const std::exception&) {
                printLine(QStringLiteral("Error in [BlobItem].render:inContext: Unsupported "
                                         "attachment format: ") +
                          item.uniformTypeIdentifier);
                continue;
            }
            const int total = rendered + static_cast<int>(documentPages.size());
            if (maxPageCount && total > *maxPageCount) {
                answer.result.pageCount = total;
                answer.result.error = ReportRenderError::pageLimitReached;
                return answer;
            }
            if (observedOperation && observedOperation->isCancelled()) {
                answer.result.pageCount = total;
                answer.result.error = ReportRenderError::cancelled;
                return answer;
            }
            for (std::size_t index = 0; index < documentPages.size(); ++index) {
                try {
                    pages.addPage(documentPages[index], false);
                } catch (const std::exception&) {
                    printLine(QStringLiteral("Error in CGPDFDocument.render:inContext: Unable to "
                                             "render page at index: ") +
                              QString::number(index));
                }
            }
            rendered = total;
            sources.emplace_back(std::move(bytes), std::move(source));
        }
        const QByteArray output = QFile::encodeName(outputPath);
        QPDFWriter writer(target, output.constData());
        writer.write();
        answer.result.pageCount = rendered;
        answer.written = true;
    } catch (const std::exception& error) {
        LOG_ERROR(QString::fromUtf8(error.what()),
                  QStringLiteral("render(inContext:maxPageCount:observedOperation:)"));
    }
    return answer;
}

bool isReportLinkURL(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
