#pragma once

// A PDF file in a temporary folder, made the current graphics context, and
// the command-line PDF tools that read rendered reports back: page sizes
// (pdfinfo), text (pdftotext) and the structural check (qpdf --check).

#include "report/ReportPdfContext.h"

#include "core/text/GraphicsContext.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pdftools {

inline QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "612 x 792" for each page.
inline QStringList pageSizes(const QString& path) {
    const QString info =
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1000"), path});
    QStringList sizes;
    static const QRegularExpression pattern(
        QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
    for (auto match = pattern.globalMatch(info); match.hasNext();) {
        const auto found = match.next();
        sizes.append(QStringLiteral("%1 x %2")
                         .arg(found.captured(1).toDouble())
                         .arg(found.captured(2).toDouble()));
    }
    return sizes;
}

// The text of each page.
inline QStringList pageTexts(const QString& path) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

inline bool passesCheck(const QString& path) {
    int exitCode = -1;
    run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    return exitCode == 0;
}

}  // namespace pdftools

class PdfFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("chapter.pdf"));
        m_pdf = std::make_unique<ReportPdfContext>(m_path);
        ASSERT_TRUE(m_pdf->open());
        m_scope = std::make_unique<text::ScopedGraphicsContext>(m_pdf->painter());
    }
    void TearDown() override { finish(); }

    // Completes the file; answers its path.
    const QString& finish() {
        m_scope.reset();
        if (m_pdf) {
            m_pdf->close();
        }
        return m_path;
    }

    foundation::ScopedEnvironment m_env;
    LogCapture m_log;
    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<ReportPdfContext> m_pdf;
    std::unique_ptr<text::ScopedGraphicsContext> m_scope;
};
