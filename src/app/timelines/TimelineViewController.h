#pragma once

// The common base of the two journal lists of the main window's details
// tabs: the diary (DiaryViewController) and the due reminders
// (RemindersViewController).
//
// A search field with its recent searches sits above a list of header rows
// and timeline rows. The list is a view over TimelineListModel, painted by
// the row delegate, which reads the events of the visible rows with their
// attachments through this controller (TimelineRowHost). The controller
// fetches the events without attachments when the store's change token is
// new, rebuilds the rows on every search keystroke and on a day change, opens
// an event on a double click or Enter, marks a planned event as actual and
// opens a row's link through the user link opener only.
//
// What is fetched, how rows are grouped, how a row's day column reads and
// which actions a row offers are the subclasses' (the virtual operations
// below). Subclasses call viewDidLoad() at the end of their constructor.

#include "app/common/ShellInterfaces.h"
#include "app/common/TimelinePane.h"
#include "app/timelines/TimelineRows.h"

#include "core/SettingsStore.h"
#include "database/ChangedEvents.h"
#include "platform/foundation/Calendar.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemDelegate;
class TimelineAttachmentPreview;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

struct TimelineServices {
    // Opens an event (double click, Enter).
    CustodyEventPresenter* eventEditor = nullptr;
    // The user link opener: only http, https, mailto and corvinta2 links.
    UrlOpener* linkOpener = nullptr;
    // QApplication::beep when unset.
    std::function<void()> beep;
    SettingsStore settings = SettingsStore::standard();
    // Replaces the attachment preview panel (tests): shows the row's
    // attachments, starting on the clicked one.
    std::function<void(int row, const QList<BlobItem>& rowItems, const BlobItem& clicked)>
        previewItems;
    // Runs the list's first fetch later (the application: once the window has
    // drawn its first frame, which then shows the list without rows or
    // explanation); when unset the list fetches as it is made.
    std::function<void(QWidget* list, std::function<void()> fetch)> scheduleFirstFetch;
};

// One row of a timeline: a header with its text, or a timeline row with its
// context.
// The contexts are shared with the lists' caches, so a rebuild copies no
// event.
struct TimelineItem {
    bool isHeader = false;
    QString title;
    std::shared_ptr<const TimelineRowContext> context;

    static TimelineItem header(QString title) { return {true, std::move(title), nullptr}; }
    static TimelineItem timeline(std::shared_ptr<const TimelineRowContext> context) {
        return {false, QString(), std::move(context)};
    }
};

enum class RowActionEdge { leading, trailing };

// An action a row offers on its trailing edge ("DONE").
struct TimelineRowAction {
    QString title;
    QString imageName;
    std::function<void()> handler;
};

// The rows as an item model: a header's text is its Qt::DisplayRole; a
// timeline row has the event's title as Qt::DisplayRole, its context, its day
// style and an accessible text (Qt::AccessibleTextRole). The day styles and
// accessible texts are computed when first asked for, so only visible rows
// cost anything.
class TimelineListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TimelineListModel(QObject* parent = nullptr);

    std::function<CalendarDayStyle(int row, const TimelineRowContext&)> dayStyleForRow;
    std::function<QString(int row, const TimelineRowContext&, CalendarDayStyle)>
        accessibleTextForRow;

    // Replaces all rows: one model reset, or, when only timeline rows are
    // replaced by others at the same places (an edited event), a change of
    // those rows, which keeps the list's layout.
    void setItems(std::vector<TimelineItem> items);
    // The rows the last setItems replaced in place; none after a reset.
    const std::vector<int>& rowsReplacedInPlace() const { return m_replacedInPlace; }
    const std::vector<TimelineItem>& items() const { return m_items; }
    // Forgets the computed day styles and texts (a day or clock change).
    void invalidateComputedRoles();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isRow(const QModelIndex& index) const;

    bool replaceInPlace(std::vector<TimelineItem>& items);

    std::vector<TimelineItem> m_items;
    std::vector<int> m_replacedInPlace;
    mutable std::vector<std::optional<CalendarDayStyle>> m_dayStyles;
    mutable std::vector<std::optional<QString>> m_accessibleTexts;
};

// The list: Up and Down skip the headers; Enter opens, Space previews, the
// Menu key and Shift+F10 open the row's context menu.
class TimelineListView : public QListView {
    Q_OBJECT
public:
    explicit TimelineListView(QWidget* parent = nullptr);

signals:
    void openRequested(int row);
    void previewRequested(int row);
    void contextMenuRequested(int row, const QPoint& globalPosition);
    void findRequested();

public:
    // The height the row delegate asks for the row at the list's width.
    int hintedRowHeight(const QModelIndex& index) const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class TimelineViewController : public TimelinePane, public TimelineRowHost {
    Q_OBJECT
public:
    explicit TimelineViewController(TimelineServices services, QWidget* parent = nullptr);
    ~TimelineViewController() override;

    // --- Virtual operations of the lists

    // The settings key of the recent searches; none keeps none.
    virtual std::optional<QString> searchRecentsAutosaveName() const { return std::nullopt; }
    // Fills designated persons and events; the base logs "Not implemented".
    virtual void fetchCustodyContent();
    // The day column of the row; the base answers none.
    virtual CalendarDayStyle calendarDayStyle(int row, const TimelineRowContext& context) const;
    // The rows from the fetched events; the base answers none.
    virtual std::vector<TimelineItem> newTableItems() { return {}; }
    // The events among the identifiers that a full fetch lists now, in the
    // store's order; none when the list always fetches everything (the
    // base). After a save that changed a few events the list reads only
    // those again.
    virtual std::optional<std::vector<CustodyEvent>> fetchCustodyEvents(
        const QStringList& identifiers);
    // The actions the row offers on the edge; the base offers none.
    virtual std::vector<TimelineRowAction> rowActions(int row, RowActionEdge edge);

    // --- Rows

    // Rebuilds the rows, keeping the scroll position by row index. Without
    // `keepFirstResponder` the search field gives up the keyboard focus.
    void reloadContent(bool keepFirstResponder);
    // The search words of at least two characters, each with the first
    // listed person whose nick or name begins with it (repeated words once).
    std::vector<CustodyEvent::SearchArgument> searchArguments(const QString& text) const;
    // The indices of the fetched events that the search field's text keeps,
    // in their order: all without a text, none when the text has no word of
    // two characters.
    std::vector<std::size_t> filteredEventIndices() const;
    // The diary's rows of one event: one for an event within one day (or a
    // call), else one at its start and one at its end.
    static std::vector<TimelineRowContext> rowContexts(const CustodyEvent& event);

    // The days and months of the current calendar that dates fall in,
    // remembering the last ones: the rows of many events are made with few
    // calendar computations.
    class DayAndMonthCache {
    public:
        DayAndMonthCache();
        // start <= date < end of the date's day.
        foundation::DateInterval day(foundation::Date date);
        foundation::Date startOfMonth(foundation::Date date);

    private:
        foundation::Calendar m_calendar;
        std::optional<foundation::DateInterval> m_day;
        std::optional<foundation::DateInterval> m_month;
    };
    static std::vector<TimelineRowContext> rowContexts(const CustodyEvent& event,
                                                       DayAndMonthCache& cache);

    bool shouldSelectRow(int row) const;
    // Opens the row's event; a beep when the editor shows nothing.
    void handleDoubleClick(int row);

    // The event is owned, planned (or an occurrence) and no transfer runs.
    bool canMarkAsActual(const CustodyEvent& event) const;
    // Stores the event as actual and asks for a sync pass after the delay.
    void commitMarkAsActual(const QString& identifier, int syncDelaySeconds);

    // --- Search field

    // Newest first, at most 10.
    QStringList recentSearches() const;
    // Remembers the text (on Enter).
    void rememberSearch(const QString& text);
    void clearRecentSearches();
    // "RECENT SEARCHES", the searches, "CLEAR MENU"; or "NO RECENT SEARCHES".
    QMenu* makeSearchMenu(QWidget* parent);

    // The row's context menu (its actions); none when it offers nothing.
    QMenu* makeRowContextMenu(int row, QWidget* parent);
    // Space on a row: its first attachment in the preview.
    void previewFirstAttachment(int row);

    // --- Parts

    QLineEdit* searchField() const { return m_searchField; }
    QLabel* messageTextField() const { return m_messageTextField; }
    TimelineListView* listView() const { return m_list; }
    TimelineListModel* model() const { return m_model; }
    // The DONE button of the selected row (hidden when it offers none).
    QToolButton* rowActionButton() const { return m_rowActionButton; }
    const std::vector<CustodyEvent>& custodyEvents() const { return m_custodyEvents; }
    std::optional<QString> lastPersistentContentChangeToken() const {
        return m_lastPersistentContentChangeToken;
    }
    // How many fetches ran, full or of the changed events only (for the
    // token rule's tests and the benchmark).
    std::int64_t fetchCount() const { return m_fetchCount; }
    // How many of them read everything.
    std::int64_t fullFetchCount() const { return m_fullFetchCount; }

    // --- TimelinePane
    QAbstractItemView* timelineTableView() const override;

    // --- TimelineRowHost
    const std::vector<CustodyPerson>& designatedPersons() const override {
        return m_designatedPersons;
    }
    std::optional<CustodyEvent> eventWithAttachments(const QString& identifier) override;
    QString contentChangeToken() const override;
    bool isRowSelectedAndEmphasized(int row) const override;
    bool shouldAcceptItemClick(int row, const BlobItem& clicked) override;
    void didClickItem(int row, const QList<BlobItem>& rowItems, const BlobItem& clicked) override;
    bool shouldAcceptURLTextClick(int row, const QString& text) override;
    void didClickURLText(int row, const QString& text) override;

    // The store posted its change notification.
    void handleCloudKitStoreDidChange();
    // The calendar day changed: rebuild without fetching (queued).
    void handleSignificantTimeChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The fetched events or the calendar changed: drop what was derived
    // from them.
    virtual void invalidateDerivedRows() {}
    // Only the events of a save were read again (`patch` tells where the
    // events went): bring what was derived from them up to date. The base
    // drops it.
    virtual void custodyEventsDidChange(const ChangedEventsPatch& patch);
    // Fetches, builds the rows and starts observing; call once from the
    // subclass's constructor.
    void viewDidLoad();
    // Whole days from the start of today to the start of the date's day in
    // the current calendar; `today` is the start of today.
    static std::optional<std::int64_t> daysFromToday(foundation::Date today, foundation::Date date);
    // The item of the row, or none.
    const TimelineItem* itemAt(int row) const;
    // Whether the row before has a context on the same day as `context`.
    bool previousRowIsSameDay(int row, const TimelineRowContext& context) const;

    std::vector<CustodyPerson> m_designatedPersons;
    std::vector<CustodyEvent> m_custodyEvents;

private:
    QAbstractItemDelegate* makeRowDelegate();
    QString accessibleText(const TimelineRowContext& context, CalendarDayStyle dayStyle) const;
    void beep();
    void updateRowActionButton();
    void showRowContextMenu(int row, const QPoint& globalPosition);
    void handleUpdateSearchResults();
    void fetchAndReload();
    // Reads again only the changed events and rebuilds; false when the list
    // fetches everything instead.
    bool fetchChangedAndReload(const QStringList& identifiers);
    // Fetches now, or once the list shows again when it is out of sight in a
    // shown window. With the events the last save changed (when the store
    // names them and the list shows the content before that save), only
    // those are read again.
    void fetchWhenInSight(const std::optional<QStringList>& changedEvents = std::nullopt);

    TimelineServices m_services;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_messageTextField = nullptr;
    TimelineListView* m_list = nullptr;
    // The attachment preview of the rows (the panel under this list).
    TimelineAttachmentPreview* m_preview = nullptr;
    TimelineListModel* m_model = nullptr;
    QToolButton* m_rowActionButton = nullptr;
    std::optional<QString> m_lastPersistentContentChangeToken;
    std::vector<std::uint64_t> m_observers;
    std::int64_t m_fetchCount = 0;
    std::int64_t m_fullFetchCount = 0;
    // A change came while the list was out of sight in a shown window (the
    // other details tab, or a collapsed pane): fetched when it shows again.
    bool m_fetchDeferred = false;
    // The first fetch is scheduled and has not run.
    bool m_firstFetchPending = false;
    // The fetched events' search texts, made on the first search after a
    // fetch (m_searchTextsFetch tells which).
    mutable std::vector<CustodyEvent::SearchTexts> m_searchTexts;
    mutable std::int64_t m_searchTextsFetch = -1;
    bool m_loaded = false;
};
