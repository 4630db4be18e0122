// The custody workbook of a journal of 10,000 events (care, calls, expenses
// and memos; two caregivers and two children): building the workbook model
// from the records, and writing it as an XLSX package. In the same run, when
// libxlsxwriter is installed, that library writes the same cells (texts as
// shared strings, numbers, dates as 1900-system serials with the same date
// format, links, column widths and row heights) from the same model, so the
// two writing times compare directly. Aim: ours within 1.2 times its time.

#include "spreadsheet/CustodySpreadsheetContainer.h"
#include "spreadsheet/SpreadsheetRenderer.h"

#include "platform/foundation/Environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef CORVINTA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <memory>

namespace {

using foundation::Date;
using foundation::Decimal;

constexpr int eventCount = 10000;
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date firstDay(536'457'600.0 + 8 * hour);  // 2018-01-01 08:00 UTC

CustodyPerson person(const QString& identifier, const QString& name, CustodyPersonType type) {
    CustodyPerson person;
    person.identifier = identifier;
    person.type = type;
    person.nick = name;
    person.name = name + QStringLiteral(" Bell");
    person.counterpartIdentifiers = QStringList{identifier};
    return person;
}

std::vector<CustodyPerson> journalPersons() {
    return {person(QStringLiteral("DAD"), QStringLiteral("David"), CustodyPersonType::caregiver),
            person(QStringLiteral("MUM"), QStringLiteral("Mary"), CustodyPersonType::caregiver),
            person(QStringLiteral("ANNA"), QStringLiteral("Anna"), CustodyPersonType::child),
            person(QStringLiteral("BEN"), QStringLiteral("Ben"), CustodyPersonType::child)};
}

// Mostly care, then calls, expenses and memos; every seventh planned, some
// canceled, with notes, links, places and tags on some.
std::vector<CustodyEvent> journalEvents() {
    static constexpr CustodyEventType types[] = {CustodyEventType::care,    CustodyEventType::care,
                                                 CustodyEventType::call,    CustodyEventType::care,
                                                 CustodyEventType::expense, CustodyEventType::memo};
    std::vector<CustodyEvent> events;
    events.reserve(eventCount);
    for (int n = 0; n < eventCount; ++n) {
        const CustodyEventType type = types[n % 6];
        CustodyEvent event =
            CustodyEvent::initNew(type, QStringLiteral("EVENT-%1").arg(n, 6, 10, QLatin1Char('0')));
        event.status = n % 7 == 0    ? CustodyEventStatus::planned
                       : n % 31 == 0 ? CustodyEventStatus::canceled
                                     : CustodyEventStatus::actual;
        event.title = QStringLiteral("%1 %2").arg(title(type)).arg(n % 40);
        event.caregiver = n % 2 ? QStringLiteral("MUM") : QStringLiteral("DAD");
        event.beneficiaries = n % 3 ? QStringList{QStringLiteral("ANNA"), QStringLiteral("BEN")}
                                    : QStringList{QStringLiteral("BEN")};
        const Date start = firstDay + (n / 3) * day;
        const double length = type == CustodyEventType::care   ? 10 * hour + (n % 5) * 900
                              : type == CustodyEventType::call ? 1200 + (n % 4) * 300
                                                               : 0;
        event.plannedDateFrom = start;
        event.plannedDateTo = start + length;
        event.dateFrom = start + (n % 4) * 600;
        event.dateTo = event.dateFrom + length + (n % 3) * 300;
        if (type == CustodyEventType::expense) {
            event.plannedAmount = Decimal(20 + n % 50);
            event.amount = Decimal(1999 + n % 700, -2);
        }
        if (n % 5 == 0) {
            event.notes = QStringLiteral("Picked up from school & went to the park.\nAll fine.");
        }
        if (n % 9 == 0) {
            event.urlString =
                QStringLiteral("https://example.com/journal?entry=%1&view=full").arg(n);
        }
        if (n % 4 == 0) {
            event.locationFrom.type = CustodyLocation::LocationType::userSpecified;
            event.locationFrom.title = QStringLiteral("School");
            event.locationFrom.street = QStringLiteral("Main Street %1").arg(n % 30);
        }
        if (n % 6 == 0) {
            event.bestInterestTags = {BestInterestTag::relationship, BestInterestTag::cooperation};
        }
        event.alignRelatedProperties();
        events.push_back(std::move(event));
    }
    return events;
}

struct Journal {
    Journal() : events(journalEvents()), persons(journalPersons()) {
        container.sheets = CustodySpreadsheetContainer::makeSheets(
            {CustodyEventType::care, CustodyEventType::call, CustodyEventType::expense,
             CustodyEventType::memo},
            events, persons);
        for (const auto& sheet : container.sheets) {
            for (const auto& row : sheet->rows) {
                cellCount += static_cast<double>(row.size());
            }
        }
    }
    foundation::ScopedEnvironment environment;
    std::vector<CustodyEvent> events;
    std::vector<CustodyPerson> persons;
    SpreadsheetContainer container;
    double cellCount = 0;
};

Journal& journal() {
    static Journal shared;
    return shared;
}

void BuildWorkbook(benchmark::State& state) {
    Journal& j = journal();
    for (auto _ : state) {
        auto sheets = CustodySpreadsheetContainer::makeSheets(
            {CustodyEventType::care, CustodyEventType::call, CustodyEventType::expense,
             CustodyEventType::memo},
            j.events, j.persons);
        benchmark::DoNotOptimize(sheets.data());
    }
    state.counters["cells"] = j.cellCount;
}

void WriteWorkbook(benchmark::State& state) {
    Journal& j = journal();
    QTemporaryDir folder;
    const QUrl destination = QUrl::fromLocalFile(folder.filePath(QStringLiteral("ours.xlsx")));
    for (auto _ : state) {
        if (SpreadsheetRenderer().render(j.container, destination)) {
            state.SkipWithError("writing failed");
            return;
        }
    }
    state.counters["cells"] = j.cellCount;
    state.counters["bytes"] = static_cast<double>(QFileInfo(destination.toLocalFile()).size());
}

#ifdef CORVINTA_HAVE_XLSXWRITER
void WriteWorkbookWithLibxlsxwriter(benchmark::State& state) {
    Journal& j = journal();
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("libxlsxwriter.xlsx")).toUtf8();
    // From the 1904 serials of the model to the library's 1900 ones.
    constexpr double daysFrom1900To1904 = 1462.0;
    for (auto _ : state) {
        lxw_workbook* workbook = workbook_new(path.constData());
        lxw_format* formats[6];
        for (lxw_format*& format : formats) {
            format = workbook_add_format(workbook);
            format_set_font_name(format, "Helvetica Neue");
            format_set_font_size(format, 10);
            format_set_border(format, LXW_BORDER_THIN);
        }
        format_set_bold(formats[1]);
        format_set_pattern(formats[1], LXW_PATTERN_SOLID);
        format_set_bg_color(formats[1], 0xDBDBDB);
        format_set_num_format(formats[3], "m/d/yy h:mm AM/PM");
        format_set_num_format_index(formats[4], 2);
        format_set_underline(formats[5], LXW_UNDERLINE_SINGLE);
        const foundation::TimeZone zone = foundation::Environment::timeZone();
        for (const auto& sheet : j.container.sheets) {
            lxw_worksheet* worksheet =
                workbook_add_worksheet(workbook, sheet->name.toUtf8().constData());
            for (const auto& [column, width] : sheet->colWidthByIndex) {
                worksheet_set_column(worksheet, column, column, width, nullptr);
            }
            lxw_row_t rowNumber = 0;
            for (const auto& row : sheet->rows) {
                worksheet_set_row(worksheet, rowNumber, 27.65, nullptr);
                lxw_col_t column = 0;
                for (const SpreadsheetCell& cell : row) {
                    lxw_format* format = formats[static_cast<int>(cell.style)];
                    const SpreadsheetCellValue& value = cell.value;
                    switch (value.kind()) {
                        case SpreadsheetCellValue::Kind::text:
                            worksheet_write_string(worksheet, rowNumber, column,
                                                   value.string().toUtf8().constData(), format);
                            break;
                        case SpreadsheetCellValue::Kind::urlText: {
                            const auto url = SpreadsheetCellValue::url(value.string());
                            if (url) {
                                worksheet_write_url(
                                    worksheet, rowNumber, column,
                                    url->toString(QUrl::FullyEncoded).toUtf8().constData(), format);
                            } else {
                                worksheet_write_string(worksheet, rowNumber, column,
                                                       value.string().toUtf8().constData(), format);
                            }
                            break;
                        }
                        case SpreadsheetCellValue::Kind::number:
                            worksheet_write_number(worksheet, rowNumber, column,
                                                   value.decimal().toDouble(), format);
                            break;
                        case SpreadsheetCellValue::Kind::date: {
                            const Date date = value.dateValue();
                            const double serial = date.timeIntervalSinceReferenceDate() / day +
                                                  35430.0 + daysFrom1900To1904 +
                                                  zone.secondsFromGMT(date) / day;
                            worksheet_write_number(worksheet, rowNumber, column, serial, format);
                            break;
                        }
                        case SpreadsheetCellValue::Kind::empty:
                            worksheet_write_blank(worksheet, rowNumber, column, format);
                            break;
                    }
                    ++column;
                }
                ++rowNumber;
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("libxlsxwriter failed");
            return;
        }
    }
    state.counters["cells"] = j.cellCount;
    state.counters["bytes"] = static_cast<double>(QFileInfo(QString::fromUtf8(path)).size());
}
BENCHMARK(WriteWorkbookWithLibxlsxwriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

BENCHMARK(BuildWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WriteWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // Settings and scratch files go to a scratch home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
