// The report window, offscreen:
// - the full reload of the settings pane that follows every undo and every
//   change of the period type, with 12 persons and 100 device calendars
//   (the stored settings written, every row built again, laid out and
//   painted); aim <= 30 ms, two frames at 60 Hz;
// - opening the window to its first painted frame with a rendered report of
//   200 pages (the renderer's page limit) in the preview; aim <= 300 ms.
// The report is rendered once, before the first opening, from the ten-year
// journal and cut to its first 200 pages. Run with --benchmark_format=json: the
// figures are the only output on stdout (the application's own lines go to
// stderr).

#include "app/reportworkspace/ReportViewController.h"

#include "FirstFrame.h"
#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "database/CloudKitStore.h"
#include "report/ReportRenderer.h"
#include "report/ReportSettings.h"

#include "core/PersistentUserSettings.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include "ui/GenericTableView.h"

// qpdf 11: its own shared pointers, not the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfView>
#include <QTemporaryDir>
#include <QWindow>

#include <exception>
#include <memory>
#include <optional>

namespace {

using foundation::Date;

constexpr int reportPages = 200;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

CustodyPerson person(int index, CustodyPersonType type) {
    CustodyPerson result;
    result.identifier = QStringLiteral("P%1").arg(index);
    result.name = QStringLiteral("Person %1 with a longer family name").arg(index);
    result.nick = QStringLiteral("Person %1").arg(index);
    result.type = type;
    // Every second person also has the other parent's shared copy.
    QStringList counterparts{result.identifier};
    if (index % 2 == 0) {
        counterparts.append(QStringLiteral("SHARED-P%1").arg(index));
    }
    counterparts.sort();
    result.counterpartIdentifiers = counterparts;
    return result;
}

std::shared_ptr<const devicecalendar::Calendar> calendar(int index) {
    auto result = std::make_shared<devicecalendar::Calendar>();
    result->calendarIdentifier = QStringLiteral("C%1").arg(index, 3, 10, QLatin1Char('0'));
    result->title = QStringLiteral("Calendar %1").arg(index, 3, 10, QLatin1Char('0'));
    result->sourceTitle = QStringLiteral("Account %1").arg(index / 10);
    result->color = QColor::fromHsv((index * 37) % 360, 160, 200);
    return result;
}

// Writes the report of the ten-year journal's first years, as many as give
// 200 pages, and keeps exactly its first 200 pages; false when it could not.
bool renderReport(const QString& folder, const QString& destination, QString& failure) {
    if (tenyearjournal::writeJournal(folder) == 0) {
        failure = QStringLiteral("the journal could not be written");
        return false;
    }
    CloudKitStore::resetSharedForTesting(folder);
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) {
        failure = QStringLiteral("the journal could not be opened");
        return false;
    }
    const QString whole = destination + QStringLiteral(".whole.pdf");
    int pages = 0;
    for (int years = 1; years <= 10 && pages < reportPages; ++years) {
        ReportSettings settings;
        settings.userApproved = true;
        settings.periodType = ReportSettings::PeriodType::custom;
        settings.customDateInterval = foundation::DateInterval(
            tenyearjournal::firstDay,
            Date(tenyearjournal::firstDay.timeIntervalSinceReferenceDate() +
                 years * 365 * tenyearjournal::day));
        ReportRenderer renderer(store.persistentContainer()->viewContext(),
                                foundation::Calendar::current(), settings);
        renderer.pageBudget = 1'000'000;
        const ReportRenderResult result = renderer.renderReport(whole);
        if (result.error) {
            failure = QStringLiteral("the report could not be rendered");
            return false;
        }
        pages = result.pageCount;
    }
    CloudKitStore::resetSharedForTesting();
    if (pages < reportPages) {
        failure = QStringLiteral("the journal gives fewer than 200 pages");
        return false;
    }
    try {
        QPDF pdf;
        pdf.processFile(whole.toLocal8Bit().constData());
        QPDFPageDocumentHelper document(pdf);
        const std::vector<QPDFPageObjectHelper> all = document.getAllPages();
        for (size_t page = reportPages; page < all.size(); ++page) {
            document.removePage(all[page]);
        }
        QPDFWriter writer(pdf, destination.toLocal8Bit().constData());
        writer.write();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
        return false;
    }
    QPdfDocument check;
    if (check.load(destination) != QPdfDocument::Error::None || check.pageCount() != reportPages) {
        failure = QStringLiteral("the cut report does not hold 200 pages");
        return false;
    }
    return true;
}

// The workspace's sources with fixed values, a settings file in a
// temporary folder and the 200-page report; lives around the whole run.
class ReportWorkspace {
public:
    ReportWorkspace() {
        current = this;
        foundation::UserDefaults::resetStandardForTesting(
            m_folder.filePath(QStringLiteral("standard.plist")));
        // Four caregivers and eight children.
        for (int index = 0; index < 12; ++index) {
            persons.push_back(
                person(index, index < 4 ? CustodyPersonType::caregiver : CustodyPersonType::child));
        }
        for (int index = 0; index < 100; ++index) {
            calendars.push_back(calendar(index));
        }
        holidays = {QStringLiteral("C007"), QStringLiteral("C042")};
    }
    ~ReportWorkspace() {
        settle();
        foundation::UserDefaults::resetStandardForTesting();
        current = nullptr;
    }

    SettingsStore settings() { return SettingsStore(m_defaults); }

    // The 200-page report, rendered at the first call; none after a failure
    // (the reason in `failure`).
    std::optional<QUrl> report() {
        if (!reportURL && !failure) {
            const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
            QString reason;
            if (renderReport(m_folder.filePath(QStringLiteral("journal")), path, reason)) {
                reportURL = QUrl::fromLocalFile(path);
            } else {
                failure = reason.toStdString();
            }
        }
        return reportURL;
    }

    // The stored settings: a custom period over the journal's first year,
    // five calendars counted as other events, the rest of the defaults.
    void storeSettings() {
        ReportSettings stored;
        stored.userApproved = true;
        stored.periodType = ReportSettings::PeriodType::custom;
        stored.customDateInterval = foundation::DateInterval(
            tenyearjournal::firstDay,
            Date(tenyearjournal::firstDay.timeIntervalSinceReferenceDate() +
                 365 * tenyearjournal::day));
        stored.otherEventsCalendarIdentifiers = QStringList{"C001", "C010", "C020", "C030", "C099"};
        settings().setCodableValue(stored, ReportSettings::userDefaultsKey());
    }

    ReportWorkspaceSources sources(bool withReport) {
        ReportWorkspaceSources result;
        result.persons = [this] { return persons; };
        result.persistentContentChangeToken = [] { return QStringLiteral("token-1"); };
        result.deviceCalendars = [this] { return calendars; };
        result.holidaysCalendarIdentifiers = [this] { return holidays; };
        if (withReport) {
            result.report = [this] {
                ReportDocumentState state;
                state.result.pageCount = reportPages;
                state.url = report();
                return state;
            };
        } else {
            result.report = [] { return ReportDocumentState(); };
        }
        result.settings = settings();
        return result;
    }

    static inline ReportWorkspace* current = nullptr;
    foundation::ScopedEnvironment environment;
    std::optional<std::string> failure;
    std::optional<QUrl> reportURL;
    std::vector<CustodyPerson> persons;
    std::vector<ReportWorkspaceSources::CalendarPointer> calendars;
    QStringList holidays;

private:
    QTemporaryDir m_folder;
    foundation::UserDefaults m_defaults{m_folder.filePath(QStringLiteral("defaults.plist"))};
};

ReportWorkspace* workspaceFor(benchmark::State& state) {
    ReportWorkspace* workspace = ReportWorkspace::current;
    if (!workspace || workspace->failure) {
        state.SkipWithError(workspace ? workspace->failure->c_str() : "no workspace");
        return nullptr;
    }
    return workspace;
}

// Opens the window and waits for its first painted frame (the settings
// pane and the preview are painted in the same go).
ReportViewController* openWindow(const ReportWorkspaceSources& sources) {
    FirstFrame<ReportViewController> frame;
    ReportViewController::beginPresentingInWindow(nullptr, sources);
    return frame.wait();
}

void closeWindow(ReportViewController* window) {
    window->close();
    settle();
}

// Undo and redo in turn of a change from the custom period to a custom
// month: each stores the settings, posts their notification and builds
// every row of the pane again; then the layout and the repaint.
void BM_SettingsPaneFullReload(benchmark::State& state) {
    ReportWorkspace* workspace = workspaceFor(state);
    if (!workspace) return;
    workspace->storeSettings();
    ReportViewController* window = openWindow(workspace->sources(false));
    if (!window) {
        state.SkipWithError("the report window was not painted");
        return;
    }
    ReportSettingsViewController* pane = window->settingsViewController();
    ReportSettingsEditor* editor = pane->editor();
    if (editor->designatedPersons.size() != 12 || editor->deviceCalendars.size() != 100) {
        state.SkipWithError("the pane does not show 12 persons and 100 calendars");
        closeWindow(window);
        return;
    }
    ReportSettings customMonth = editor->reportSettings;
    customMonth.periodType = ReportSettings::PeriodType::customMonth;
    editor->applyReportSettings(editor->reportSettings, customMonth,
                                QStringLiteral("CHANGE PERIOD TYPE"),
                                {ReportSettingsRefresh::Kind::fullReload, {}});
    settle();
    QUndoStack* stack = window->undoStack();
    qint64 reloading = 0;
    qint64 painting = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        if (stack->canUndo()) {
            window->undoAction()->trigger();
        } else {
            window->redoAction()->trigger();
        }
        settle();
        reloading += timer.nsecsElapsed();
        timer.start();
        window->repaint();
        painting += timer.nsecsElapsed();
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["rows"] = static_cast<double>(pane->contentArray.size());
    state.counters["reload_ms"] = double(reloading) / iterations / 1e6;
    state.counters["paint_ms"] = double(painting) / iterations / 1e6;
    // The rows alone: built again and their cells configured, without the
    // settings write and its notification.
    constexpr int rounds = 20;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        pane->reloadContent(false);
        settle();
    }
    state.counters["rows_only_ms"] = double(timer.nsecsElapsed()) / rounds / 1e6;
    closeWindow(window);
}
BENCHMARK(BM_SettingsPaneFullReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the presenter's request to the first painted frame, the 200-page
// report loaded in the preview. The counter "pages_shown_ms" runs on to the
// preview's next paint, when the first rendered page images arrive from the
// viewer's rendering thread.
void BM_OpenReportWindow(benchmark::State& state) {
    ReportWorkspace* workspace = workspaceFor(state);
    if (!workspace) return;
    workspace->storeSettings();
    if (!workspace->report()) {
        state.SkipWithError(workspace->failure->c_str());
        return;
    }
    const ReportWorkspaceSources sources = workspace->sources(true);
    int pages = 0;
    qint64 shown = 0;
    int shownCount = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        ReportViewController* window = openWindow(sources);
        state.PauseTiming();
        if (!window) {
            state.SkipWithError("the report window was not painted");
            break;
        }
        QPdfView* view = window->pdfViewController()->pdfView();
        pages = window->pdfViewController()->document()->pageCount();
        // The viewer draws the pages its thread rendered on a later paint.
        auto* counter = new PaintCounter(view->viewport());
        QElapsedTimer limit;
        limit.start();
        while (counter->paints == 0 && limit.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (counter->paints > 0) {
            shown += timer.nsecsElapsed();
            ++shownCount;
        }
        delete counter;
        closeWindow(window);
        state.ResumeTiming();
        if (pages != reportPages) {
            state.SkipWithError("the preview does not hold the 200 pages");
            break;
        }
    }
    state.counters["pages"] = pages;
    if (shownCount > 0) {
        state.counters["pages_shown_ms"] = double(shown) / shownCount / 1e6;
    }
}
BENCHMARK(BM_OpenReportWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks<ReportWorkspace>(argc, argv); }
