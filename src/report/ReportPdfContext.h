#pragma once

// The PDF file the report's chapters draw into: pages of any size in points,
// drawn through one painter whose y grows downwards, so that one unit is a
// point. The painter is active from open() to close(), also before the
// first page, so that chapters can measure text before they begin a page.
//
// The writer always holds a first US Letter page. When the first page begun
// has another size, or no page is begun at all, that page stays blank and
// `hasLeadingBlankPage()` tells the renderer to take it out again.

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;

class ReportPdfContext {
public:
    explicit ReportPdfContext(QString filePath);
    ~ReportPdfContext();
    ReportPdfContext(const ReportPdfContext&) = delete;
    ReportPdfContext& operator=(const ReportPdfContext&) = delete;

    const QString& filePath() const { return m_filePath; }

    // Creates the file; false when it cannot be written.
    bool open();

    // Begins a page of the size (the page open before is ended); false when
    // the context is not open.
    bool beginPage(QSizeF size);
    void endPage() { m_pageOpen = false; }
    bool isPageOpen() const { return m_pageOpen; }
    // The pages begun.
    int pageCount() const { return m_pageCount; }
    bool hasLeadingBlankPage() const { return !m_firstPageUsed; }

    // The painter; null when the context is not open.
    QPainter* painter() const;

    // Completes the file; false when it was not open or writing failed.
    bool close();

    // Called with the number of pages after every begun page.
    std::function<void(int)> pageObserver;

private:
    QString m_filePath;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    int m_pageCount = 0;
    bool m_pageOpen = false;
    bool m_firstPageUsed = false;
};
