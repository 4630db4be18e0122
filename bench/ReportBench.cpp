// The whole PDF report of a realistic journal: two caregivers and two
// children with daily care alternating between the caregivers, a call each
// week, expenses each month and a memo with a photo each week, over one year
// and over ten years. Every chapter this build renders is on (the statement
// in its comparison layout, the expense summary in its comparison layout).
//
// Aim: one year in 0.7 s at most, the ten years with the 200-page budget in
// 0.7 s at most (the "aim_ms" counter beside those figures), and cost growing
// linearly with the number of events. The "unbounded" runs lift the 200-page
// budget so that the ten-year report is rendered in full and the growth can
// be read; the bounded ten-year run shows what the budget stops at.
//
// With CORVINTA_REPORT_BENCH_OUTPUT set to a folder, the report of each
// run's last iteration is kept there ("report-1y-bounded.pdf", ...), so that
// a change can be checked for the same output.

#include "report/ReportRenderer.h"

#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "database/StoreModel.h"

#include "core/CustodyEvent.h"
#include "core/UniformType.h"

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include "LogToStandardError.h"
#include "TemporaryStore.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

using foundation::Date;
using foundation::Decimal;

constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date firstDay(788'918'400.0 - hour);  // 2026-01-01 00:00 in Berlin

CustodyPerson person(const char* identifier, const char* name, CustodyPersonType type) {
    CustodyPerson person = CustodyPerson::initNew(type);
    person.identifier = QString::fromLatin1(identifier);
    person.blobContainer.parentIdentifier = person.identifier;
    person.nick = QString::fromLatin1(identifier);
    person.name = QString::fromLatin1(name);
    return person;
}

QByteArray photo() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

struct Journal : TemporaryStore {
    int eventCount = 0;
};

std::unique_ptr<Journal> makeJournal(int years) {
    auto journal = std::make_unique<Journal>();
    for (const CustodyPerson& p : {person("MUM", "Mary Bell", CustodyPersonType::caregiver),
                                   person("DAD", "David Bell", CustodyPersonType::caregiver),
                                   person("ANNA", "Anna Bell", CustodyPersonType::child),
                                   person("BEN", "Ben Bell", CustodyPersonType::child)}) {
        PersonManagedObject::insertPerson(p, *journal->context);
    }
    const QByteArray image = photo();
    int serial = 0;
    const auto add = [&](CustodyEventType type, Date from, Date to, const char* caregiver,
                         const QString& title) -> CustodyEvent {
        CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("E%1").arg(++serial));
        event.status = serial % 17 == 0 ? CustodyEventStatus::canceled : CustodyEventStatus::actual;
        event.title = title;
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        event.plannedDateFrom = from;
        event.plannedDateTo = to;
        event.dateFrom = Date(from.timeIntervalSinceReferenceDate() + (serial % 5) * 600);
        event.dateTo = Date(to.timeIntervalSinceReferenceDate() + (serial % 3) * 900);
        event.currencyCode = QStringLiteral("USD");
        return event;
    };
    const int days = years * 365;
    std::vector<CustodyEvent> events;
    for (int d = 0; d < days; ++d) {
        const Date morning(firstDay.timeIntervalSinceReferenceDate() + d * day + 8 * hour);
        events.push_back(add(CustodyEventType::care, morning,
                             Date(morning.timeIntervalSinceReferenceDate() + day),
                             d % 2 ? "MUM" : "DAD", QStringLiteral("Care")));
        if (d % 7 == 3) {
            const Date evening(morning.timeIntervalSinceReferenceDate() + 11 * hour);
            events.push_back(add(CustodyEventType::call, evening,
                                 Date(evening.timeIntervalSinceReferenceDate() + 1800), "DAD",
                                 QStringLiteral("Evening call")));
            CustodyEvent memo =
                add(CustodyEventType::memo, evening, evening, "MUM", QStringLiteral("Week notes"));
            memo.notes = QStringLiteral("Homework done, swimming on Thursday, doctor next week.");
            BlobContainer photos;
            photos.parentIdentifier = memo.identifier;
            photos.items.push_back(BlobItem::initWithData(image, UniformType::jpeg,
                                                          BlobItem::Purpose::image,
                                                          QStringLiteral("Photo"), false));
            memo.blobContainer = photos;
            events.push_back(memo);
        }
        if (d % 30 == 14) {
            CustodyEvent expense =
                add(CustodyEventType::expense, morning, morning, d % 60 ? "MUM" : "DAD",
                    d % 90 == 14 ? QStringLiteral("School") : QStringLiteral("Clothes"));
            expense.plannedAmount = Decimal(40 + d % 25);
            expense.amount = Decimal(42 + d % 20);
            events.push_back(expense);
        }
    }
    for (CustodyEvent& event : events) {
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, *journal->context);
    }
    journal->eventCount = static_cast<int>(events.size());
    return journal;
}

Journal& journalOf(int years) {
    static std::map<int, std::unique_ptr<Journal>> journals;
    auto& journal = journals[years];
    if (!journal) {
        journal = makeJournal(years);
    }
    return *journal;
}

void BM_RenderReport(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    const bool bounded = state.range(1) != 0;
    foundation::ScopedEnvironment environment;
    Journal& journal = journalOf(years);
    ReportSettings settings;
    settings.userApproved = true;
    settings.periodType = ReportSettings::PeriodType::custom;
    settings.customDateInterval = foundation::DateInterval(
        firstDay, Date(firstDay.timeIntervalSinceReferenceDate() + years * 365 * day));
    settings.expenseSummaryLayout = StatusBasedLayout::comparison;
    QTemporaryDir output;
    int pages = 0;
    for (auto _ : state) {
        ReportRenderer renderer(journal.context, foundation::Calendar::current(), settings);
        if (!bounded) {
            renderer.pageBudget = 1'000'000;
        }
        const ReportRenderResult result = renderer.renderReport(output.filePath("report.pdf"));
        pages = result.pageCount;
        if (result.error && !(bounded && result.error == ReportRenderError::pageLimitReached)) {
            state.SkipWithError("rendering failed");
            break;
        }
    }
    const QString keep = qEnvironmentVariable("CORVINTA_REPORT_BENCH_OUTPUT");
    if (!keep.isEmpty() && QFile::exists(output.filePath("report.pdf"))) {
        const QString name =
            QStringLiteral("report-%1y-%2.pdf")
                .arg(years)
                .arg(bounded ? QStringLiteral("bounded") : QStringLiteral("unbounded"));
        QDir().mkpath(keep);
        QFile::remove(QDir(keep).filePath(name));
        QFile::copy(output.filePath("report.pdf"), QDir(keep).filePath(name));
    }
    if (years == 1 || bounded) {
        state.counters["aim_ms"] = 700;
    }
    state.counters["events"] = journal.eventCount;
    state.counters["pages"] = pages;
    state.counters["time_per_event"] = benchmark::Counter(
        static_cast<double>(journal.eventCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderReport)
    ->ArgNames({"years", "bounded"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    logToStandardError();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
