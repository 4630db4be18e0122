// The event editor over the ten-year journal (about 20,000 events) with a
// weekly care series in it, offscreen, on a stored occurrence of that
// series (one the parent confirmed as actual):
// - opening its editor, from the presenter's request to the first painted
//   frame of the window (the model's reads of the store, the rows, the
//   toolbar); aim <= 100 ms;
// - one undo (or redo) of a title change: every row built again, laid out
//   and painted; aim <= 33 ms;
// - one keystroke in the notes row: the pending input, the can-save test,
//   the toolbar's buttons and its tools menu; aim <= 2 ms.
// Run them with --benchmark_format=json: the figures are the only output
// on stdout (the application's own lines go to stderr).

#include "app/editor/CustodyEventEditorPresenter.h"
#include "app/editor/EditorToolbar.h"

#include "FirstFrame.h"
#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include "ui/GenericTableView.h"
#include "ui/TextViewTableViewCells.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

using foundation::Date;

// A key typed into the widget as the application delivers it: the shortcut
// test first, then the press and the release.
void typeKey(QWidget* widget, Qt::Key key, const QString& text) {
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Runs what was queued, deferred deletes included.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The ten-year journal with a weekly care series of a year from the
// journal's second month, one of whose occurrences was confirmed as
// actual; the store opened as the application opens it, and a main window
// for the editors to stay above. Lives around the whole run.
class EditorJournal {
public:
    EditorJournal() {
        current = this;
        foundation::UserDefaults::resetStandardForTesting(
            m_folder.filePath(QStringLiteral("defaults")));
        events = tenyearjournal::writeJournal(m_folder.path());
        if (events == 0) {
            failure = "the journal could not be written";
            return;
        }
        CloudKitStore::resetSharedForTesting(m_folder.path());
        CloudKitStore& store = CloudKitStore::shared();
        store.startStoreSync();
        QCoreApplication::processEvents();
        if (!store.persistentContainer()) {
            failure = "the journal could not be opened";
            return;
        }
        using tenyearjournal::day;
        using tenyearjournal::hour;
        const double from = tenyearjournal::firstDay.timeIntervalSinceReferenceDate() + 35 * day;
        CustodyEvent series =
            CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("WEEKLY"));
        series.status = CustodyEventStatus::planned;
        series.title = QStringLiteral("Weekend with Dad");
        series.caregiver = QStringLiteral("DAD");
        series.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        series.plannedDateFrom = series.dateFrom = Date(from + 17 * hour);
        series.plannedDateTo = series.dateTo = Date(from + 2 * day + 18 * hour);
        series.defaultNotes = QStringLiteral("Bring the school bags back on Sunday.");
        series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
        series.recurrenceRule.step = 1;
        series.recurrenceRule.repeatUntilDate = Date(from + 365 * day);
        series.recurrenceRule.normalize();
        series.alignRelatedProperties();
        if (!store.updateOrInsertEvent(series, true, 0)) {
            failure = "the weekly series could not be stored";
            return;
        }
        // The twentieth weekend, confirmed a little later than planned.
        const std::optional<CustodyEvent> stored = store.event(series.identifier, false);
        const Date twentieth(series.plannedDateFrom.timeIntervalSinceReferenceDate() +
                             19 * 7 * day);
        const std::optional<QString> spot =
            stored ? stored->recurrenceRule.spot(twentieth) : std::nullopt;
        std::optional<CustodyEvent> occurrence =
            spot ? store.event(series.identifier + *spot, true) : std::nullopt;
        if (!occurrence) {
            failure = "no occurrence of the weekly series";
            return;
        }
        occurrence->status = CustodyEventStatus::actual;
        occurrence->dateFrom =
            Date(occurrence->plannedDateFrom.timeIntervalSinceReferenceDate() + 1800);
        occurrence->alignRelatedProperties();
        if (!store.updateOrInsertEvent(*occurrence, true, 0)) {
            failure = "the occurrence could not be stored";
            return;
        }
        occurrenceIdentifier = occurrence->identifier;
        QCoreApplication::processEvents();

        mainWindow = std::make_unique<QMainWindow>();
        mainWindow->resize(1000, 700);
        mainWindow->show();
        settle();
        CustodyEventEditorServices services;
        services.undoGroup = &undoGroup;
        services.mainWindow = [this]() -> QWidget* { return mainWindow.get(); };
        presenter = std::make_unique<CustodyEventEditorPresenter>(std::move(services));
    }
    ~EditorJournal() {
        presenter.reset();
        mainWindow.reset();
        settle();
        CloudKitStore::resetSharedForTesting();
        foundation::UserDefaults::resetStandardForTesting();
        current = nullptr;
    }

    // The stored occurrence as the calendar hands it to the presenter.
    std::optional<CustodyEvent> occurrence() const {
        return CloudKitStore::shared().event(occurrenceIdentifier, true);
    }

    // Opens the occurrence's editor and waits for its window's first painted
    // frame; null when no editor opened.
    CustodyEventViewController* open(const CustodyEvent& event) {
        FirstFrame<CustodyEventWindow> frame;
        if (!presenter->beginPresentingInWindow(event, mainWindow.get())) {
            return nullptr;
        }
        CustodyEventWindow* window = frame.wait();
        return window ? window->controller() : nullptr;
    }

    static void close(CustodyEventViewController* editor) {
        editor->closeProgrammatically();
        settle();
    }

    static inline EditorJournal* current = nullptr;
    foundation::ScopedEnvironment environment;
    int events = 0;
    const char* failure = nullptr;
    QString occurrenceIdentifier;
    std::unique_ptr<QMainWindow> mainWindow;
    QUndoGroup undoGroup;
    std::unique_ptr<CustodyEventEditorPresenter> presenter;

private:
    QTemporaryDir m_folder;
};

void BM_OpenEditorToFirstFrame(benchmark::State& state) {
    EditorJournal* journal = currentOrSkip<EditorJournal>(state, "no journal");
    if (!journal) return;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<CustodyEvent> event = journal->occurrence();
        state.ResumeTiming();
        CustodyEventViewController* editor = event ? journal->open(*event) : nullptr;
        state.PauseTiming();
        if (!editor) {
            state.SkipWithError("no editor opened");
            break;
        }
        rows = static_cast<int>(editor->contentArray.size());
        EditorJournal::close(editor);
        state.ResumeTiming();
    }
    state.counters["events"] = journal->events;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenEditorToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo and redo in turn of one title change: each rebuilds every row; the
// figure includes the layout and the repaint of the window that follow.
void BM_UndoRebuildsEveryRow(benchmark::State& state) {
    EditorJournal* journal = currentOrSkip<EditorJournal>(state, "no journal");
    if (!journal) return;
    const std::optional<CustodyEvent> event = journal->occurrence();
    CustodyEventViewController* editor = event ? journal->open(*event) : nullptr;
    if (!editor) {
        state.SkipWithError("no editor opened");
        return;
    }
    CustodyEventEditorModel* model = editor->model();
    model->commitTitle(QStringLiteral("Weekend with Dad, late"));
    settle();
    QUndoStack* stack = model->undoStack();
    if (stack->count() != 1) {
        state.SkipWithError("the title change made no undo step");
        return;
    }
    qint64 rebuilding = 0;
    qint64 painting = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        if (stack->canUndo()) {
            editor->undoAction()->trigger();
        } else {
            editor->redoAction()->trigger();
        }
        settle();
        rebuilding += timer.nsecsElapsed();
        timer.start();
        editor->window()->repaint();
        painting += timer.nsecsElapsed();
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["rows"] = static_cast<double>(editor->contentArray.size());
    state.counters["rebuild_ms"] = double(rebuilding) / iterations / 1e6;
    state.counters["paint_ms"] = double(painting) / iterations / 1e6;
    EditorJournal::close(editor);
}
BENCHMARK(BM_UndoRebuildsEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// A letter typed into the notes row, then taken back, in turn: each key
// reports the pending notes, tests whether the event can be saved and
// updates the buttons and the tools menu. The figure includes the events
// the key leaves queued (the tools menu's dropped entries).
void BM_KeystrokeInNotes(benchmark::State& state) {
    EditorJournal* journal = currentOrSkip<EditorJournal>(state, "no journal");
    if (!journal) return;
    const std::optional<CustodyEvent> event = journal->occurrence();
    CustodyEventViewController* editor = event ? journal->open(*event) : nullptr;
    if (!editor) {
        state.SkipWithError("no editor opened");
        return;
    }
    editor->window()->activateWindow();
    QApplication::setActiveWindow(editor->window());
    TextViewTableViewCell* notes = nullptr;
    for (size_t row = 0; row < editor->contentArray.size(); ++row) {
        if (editor->contentArray[row]->itemIdentifier == rawValue(EditorItemIdentifier::notes)) {
            editor->tableView()->scrollRowToVisible(static_cast<int>(row));
            notes = qobject_cast<TextViewTableViewCell*>(
                editor->tableView()->existingView(static_cast<int>(row), 0));
        }
    }
    if (!notes) {
        state.SkipWithError("no notes row");
        return;
    }
    notes->valueTextView->setFocus(Qt::TabFocusReason);
    notes->valueTextView->moveCursor(QTextCursor::End);
    settle();
    QPushButton* save = editor->toolbar()->saveChangesButton();
    int typed = 0;
    bool followed = true;
    for (auto _ : state) {
        const bool letter = typed++ % 2 == 0;
        typeKey(notes->valueTextView, letter ? Qt::Key_X : Qt::Key_Backspace,
                letter ? QStringLiteral("x") : QStringLiteral("\b"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Save follows the typing: enabled after the letter, not after its removal.
        followed = followed && save->isEnabled() == letter;
    }
    if (!followed) {
        state.SkipWithError("Save did not follow the typing");
    }
    EditorJournal::close(editor);
}
BENCHMARK(BM_KeystrokeInNotes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks<EditorJournal>(argc, argv); }
