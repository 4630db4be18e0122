#include "report/ReportPdfContext.h"

#include "report/ReportText.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

QPageLayout layoutOfSize(QSizeF size) {
    return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

const QSizeF letterSize(612, 792);

}  // namespace

ReportPdfContext::ReportPdfContext(QString filePath) : m_filePath(std::move(filePath)) {}

ReportPdfContext::~ReportPdfContext() { close(); }

bool ReportPdfContext::open() {
    if (m_painter) {
        return true;
    }
    // QPdfWriter reports an unwritable file only when it ends; try it first.
    QFile probe(m_filePath);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    probe.close();
    forgetReportTextLayouts();
    m_writer = std::make_unique<QPdfWriter>(m_filePath);
    m_writer->setResolution(72);
    m_writer->setPageLayout(layoutOfSize(letterSize));
    m_writer->setCreator(QStringLiteral("Corvinta"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        m_painter.reset();
        m_writer.reset();
        QFile::remove(m_filePath);
        return false;
    }
    return true;
}

bool ReportPdfContext::beginPage(QSizeF size) {
    if (!m_painter) {
        return false;
    }
    if (!m_firstPageUsed && m_pageCount == 0 && size == letterSize) {
        m_firstPageUsed = true;
    } else {
        m_writer->setPageLayout(layoutOfSize(size));
        if (!m_writer->newPage()) {
            return false;
        }
    }
    m_painter->resetTransform();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_pageOpen = true;
    ++m_pageCount;
    if (pageObserver) {
        pageObserver(m_pageCount);
    }
    return true;
}

QPainter* ReportPdfContext::painter() const { return m_painter.get(); }

bool ReportPdfContext::close() {
    m_pageOpen = false;
    if (!m_painter) {
        return false;
    }
    const bool ended = m_painter->end();
    m_painter.reset();
    m_writer.reset();
    forgetReportTextLayouts();
    return ended;
}
