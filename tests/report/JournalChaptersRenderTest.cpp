#include "report/PdfFixture.h"
#include "report/ReportJournalFixture.h"

#include <QRectF>
#include <QRegularExpression>

namespace {

struct Word {
    QString text;
    QRectF box;
};

// The words of each page with the boxes `pdftotext -bbox` reports.
QList<QList<Word>> pageWords(const QString& path) {
    const QString html = pdftools::run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<QList<Word>> pages;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QString& page : html.split(QStringLiteral("<page "))) {
        QList<Word> words;
        for (auto match = word.globalMatch(page); match.hasNext();) {
            const auto found = match.next();
            const QPointF topLeft(found.captured(1).toDouble(), found.captured(2).toDouble());
            const QPointF bottomRight(found.captured(3).toDouble(), found.captured(4).toDouble());
            words.append({found.captured(5), QRectF(topLeft, bottomRight)});
        }
        if (!words.isEmpty()) {
            pages.append(words);
        }
    }
    return pages;
}

class JournalChaptersRenderTest : public ReportJournalFixture {};

TEST_F(JournalChaptersRenderTest, CalendarAndJournalPagesDrawNoTextOverOtherText) {
    settings.timelineLastModifiedDateOff = false;
    const QString path = output.filePath(QStringLiteral("report.pdf"));
    ReportRenderer renderer(context, foundation::Calendar::current(), settings);
    const auto result = renderer.renderReport(path);
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_TRUE(pdftools::passesCheck(path));

    const QString text = pdftools::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const char* expected : {"Custody Calendar", "Custody Journal", "March 2026", "Weekend",
                                 "Good-night call", "LAST MODIFIED: "}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }

    const auto pages = pageWords(path);
    ASSERT_FALSE(pages.isEmpty());
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const auto& words = pages[page];
        for (qsizetype a = 0; a < words.size(); ++a) {
            for (qsizetype b = a + 1; b < words.size(); ++b) {
                // Boxes may touch; a shared area of more than half a point
                // each way is text drawn over text.
                const QRectF shared = words[a].box.intersected(words[b].box);
                EXPECT_FALSE(shared.width() > 0.5 && shared.height() > 0.5)
                    << "page " << page + 1 << ": \"" << words[a].text.toStdString() << "\" and \""
                    << words[b].text.toStdString() << "\"";
            }
        }
    }
}

TEST_F(JournalChaptersRenderTest, OnlyWebAndMailAddressesBecomeLinks) {
    using berlintime::berlin;
    const char* const addresses[] = {"https://example.org", "mailto:someone@example.org",
                                     "javascript:alert(1)", "file:///etc/passwd"};
    int day = 1;
    for (const char* address : addresses) {
        const QByteArray identifier = "LINK" + QByteArray::number(day);
        CustodyEvent memo =
            event(identifier.constData(), CustodyEventType::memo, CustodyEventStatus::actual,
                  "Link", "MUM", {"ANNA"}, berlin(2026, 6, day, 12), berlin(2026, 6, day, 12),
                  berlin(2026, 6, day, 12), berlin(2026, 6, day, 12));
        memo.urlString = QString::fromUtf8(address);
        memo.alignRelatedProperties();
        ASSERT_EQ(EventManagedObject::insertEvent(memo, *context),
                  EventManagedObject::WriteOutcome::written);
        ++day;
    }
    settings.calendarOff = settings.statementOff = settings.expenseSummaryByTitleOff = true;
    settings.customDateInterval = foundation::DateInterval(berlin(2026, 6, 1), berlin(2026, 7, 1));
    const QString path = output.filePath(QStringLiteral("report.pdf"));
    ReportRenderer renderer(context, foundation::Calendar::current(), settings);
    ASSERT_EQ(renderer.renderReport(path).error, std::nullopt);

    const QString text = pdftools::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const char* address : addresses) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(address))) << address;
    }
    const QString document =
        pdftools::run(QStringLiteral("qpdf"),
                      {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path,
                       QStringLiteral("-")});
    QStringList links;
    static const QRegularExpression uri(QStringLiteral("/URI \\(([^\\n]*)\\)\\n"));
    for (auto match = uri.globalMatch(document); match.hasNext();) {
        links.append(match.next().captured(1));
    }
    EXPECT_EQ(links.join(QLatin1Char(' ')).toStdString(),
              "https://example.org mailto:someone@example.org");
}

}  // namespace
