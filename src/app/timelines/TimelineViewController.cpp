#include "app/timelines/TimelineViewController.h"

#include "app/timelines/TimelineAttachmentPreview.h"
#include "app/timelines/TimelineRowDelegate.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/NamedImages.h"
#include "core/StringHelpers.h"

#include "database/CloudKitStore.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/BackgroundServiceStore.h"
#include "ui/SoundPlayer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int maximumRecentSearches = 10;

}  // namespace

// --- TimelineListModel

TimelineListModel::TimelineListModel(QObject* parent) : QAbstractListModel(parent) {}

bool TimelineListModel::replaceInPlace(std::vector<TimelineItem>& items) {
    if (items.size() != m_items.size() || items.empty()) {
        return false;
    }
    std::vector<int> replaced;
    for (std::size_t row = 0; row < items.size(); ++row) {
        const TimelineItem& before = m_items[row];
        const TimelineItem& after = items[row];
        if (before.isHeader != after.isHeader || !before.context != !after.context ||
            (before.isHeader && before.title != after.title)) {
            return false;
        }
        if (before.context != after.context) {
            replaced.push_back(static_cast<int>(row));
        }
    }
    m_items = std::move(items);
    m_replacedInPlace = std::move(replaced);
    if (m_replacedInPlace.empty()) {
        return true;
    }
    // A row's day column depends on the row before it.
    const int first = m_replacedInPlace.front();
    const int last = std::min(m_replacedInPlace.back() + 1, static_cast<int>(m_items.size()) - 1);
    for (int row = first; row <= last; ++row) {
        m_dayStyles[static_cast<std::size_t>(row)].reset();
        m_accessibleTexts[static_cast<std::size_t>(row)].reset();
    }
    emit dataChanged(index(first), index(last));
    return true;
}

void TimelineListModel::setItems(std::vector<TimelineItem> items) {
    if (replaceInPlace(items)) {
        return;
    }
    m_replacedInPlace.clear();
    beginResetModel();
    m_items = std::move(items);
    m_dayStyles.assign(m_items.size(), std::nullopt);
    m_accessibleTexts.assign(m_items.size(), std::nullopt);
    endResetModel();
}

void TimelineListModel::invalidateComputedRoles() {
    m_dayStyles.assign(m_items.size(), std::nullopt);
    m_accessibleTexts.assign(m_items.size(), std::nullopt);
    if (!m_items.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1));
    }
}

int TimelineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

bool TimelineListModel::isRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.column() == 0 && index.row() >= 0 &&
           index.row() < static_cast<int>(m_items.size());
}

QVariant TimelineListModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const TimelineItem& item = m_items[row];
    if (role == TimelineRole::isHeader) {
        return item.isHeader;
    }
    if (item.isHeader || !item.context) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return item.title;
        }
        return {};
    }
    const auto dayStyle = [&] {
        if (!m_dayStyles[row]) {
            m_dayStyles[row] = dayStyleForRow ? dayStyleForRow(index.row(), *item.context)
                                              : CalendarDayStyle::none;
        }
        return *m_dayStyles[row];
    };
    switch (role) {
        case Qt::DisplayRole:
            return item.context->custodyEvent.title;
        case Qt::AccessibleTextRole:
            if (!m_accessibleTexts[row]) {
                m_accessibleTexts[row] =
                    accessibleTextForRow
                        ? accessibleTextForRow(index.row(), *item.context, dayStyle())
                        : item.context->custodyEvent.title;
            }
            return *m_accessibleTexts[row];
        case TimelineRole::rowContext:
            return QVariant::fromValue(item.context);
        case TimelineRole::calendarDayStyle:
            return static_cast<int>(dayStyle());
        default:
            return {};
    }
}

Qt::ItemFlags TimelineListModel::flags(const QModelIndex& index) const {
    if (!isRow(index)) {
        return Qt::NoItemFlags;
    }
    const TimelineItem& item = m_items[static_cast<std::size_t>(index.row())];
    // Headers are never selected.
    return item.isHeader ? Qt::ItemIsEnabled
                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- TimelineListView

TimelineListView::TimelineListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    // Rows are as wide as the list: laid out again whenever its width
    // changes (a vertical scroll bar coming or going included), never
    // scrolled sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
}

int TimelineListView::hintedRowHeight(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? delegate->sizeHint(option, index).height() : 0;
}

void TimelineListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    // The list view lays every row out again on any change of data, which
    // costs a size hint of each of the journal's rows; changed rows that
    // keep their heights only need painting. A row's laid-out height is the
    // distance to the next row's top (a row's own rectangle already has the
    // height the delegate hints now); the last row is laid out again.
    constexpr int checkedRows = 64;
    const QAbstractItemModel* itemModel = model();
    bool keepsHeights = itemModel && topLeft.isValid() && bottomRight.isValid() &&
                        bottomRight.row() - topLeft.row() < checkedRows &&
                        bottomRight.row() + 1 < itemModel->rowCount();
    for (int row = topLeft.row(); keepsHeights && row <= bottomRight.row(); ++row) {
        const QModelIndex index = topLeft.siblingAtRow(row);
        const QRect shown = visualRect(index);
        const QRect next = visualRect(topLeft.siblingAtRow(row + 1));
        keepsHeights = shown.isValid() && next.isValid() &&
                       next.top() - shown.top() == hintedRowHeight(index) + spacing();
    }
    if (keepsHeights) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    } else {
        QListView::dataChanged(topLeft, bottomRight, roles);
    }
}

QModelIndex TimelineListView::moveCursor(CursorAction cursorAction,
                                         Qt::KeyboardModifiers modifiers) {
    const QModelIndex proposed = QListView::moveCursor(cursorAction, modifiers);
    QAbstractItemModel* itemModel = model();
    if (!itemModel || !proposed.isValid() || !proposed.data(TimelineRole::isHeader).toBool()) {
        return proposed;
    }
    const bool upwards = cursorAction == MoveUp || cursorAction == MovePageUp ||
                         cursorAction == MovePrevious || cursorAction == MoveLeft ||
                         cursorAction == MoveEnd;
    const int step = upwards ? -1 : 1;
    const int count = itemModel->rowCount();
    for (int row = proposed.row() + step; row >= 0 && row < count; row += step) {
        const QModelIndex candidate = itemModel->index(row, 0);
        if (!candidate.data(TimelineRole::isHeader).toBool()) {
            return candidate;
        }
    }
    // Only headers that way: a header at the top stays skipped by going the
    // other way from it.
    for (int row = proposed.row() - step; row >= 0 && row < count; row -= step) {
        const QModelIndex candidate = itemModel->index(row, 0);
        if (!candidate.data(TimelineRole::isHeader).toBool()) {
            return candidate;
        }
    }
    return currentIndex();
}

void TimelineListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit openRequested(row);
            return;
        case Qt::Key_Space:
            if (event->modifiers() == Qt::NoModifier) {
                emit previewRequested(row);
                return;
            }
            break;
        case Qt::Key_Menu:
            emit contextMenuRequested(row,
                                      viewport()->mapToGlobal(visualRect(currentIndex()).center()));
            return;
        case Qt::Key_F10:
            if (event->modifiers() == Qt::ShiftModifier) {
                emit contextMenuRequested(
                    row, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void TimelineListView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index;
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        if (index.isValid() && (index.flags() & Qt::ItemIsSelectable)) {
            setCurrentIndex(index);
        }
    } else {
        index = currentIndex();
    }
    emit contextMenuRequested(index.isValid() ? index.row() : -1, event->globalPos());
    event->accept();
}

// --- TimelineViewController

TimelineViewController::TimelineViewController(TimelineServices services, QWidget* parent)
    : TimelinePane(parent), m_services(std::move(services)) {
    m_searchField = new QLineEdit(this);
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setPlaceholderText(localized(u"SEARCH"_s));
    m_searchField->setAccessibleName(localized(u"SEARCH"_s));
    QAction* recents = m_searchField->addAction(
        QIcon::fromTheme(u"edit-find"_s, style()->standardIcon(QStyle::SP_FileDialogContentsView)),
        QLineEdit::LeadingPosition);
    recents->setToolTip(localized(u"RECENT SEARCHES"_s));
    connect(recents, &QAction::triggered, this, [this] {
        QMenu* menu = makeSearchMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_searchField->mapToGlobal(QPoint(0, m_searchField->height())));
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { handleUpdateSearchResults(); });
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { rememberSearch(m_searchField->text()); });

    m_model = new TimelineListModel(this);
    m_model->dayStyleForRow = [this](int row, const TimelineRowContext& context) {
        return calendarDayStyle(row, context);
    };
    m_model->accessibleTextForRow = [this](int, const TimelineRowContext& context,
                                           CalendarDayStyle dayStyle) {
        return accessibleText(context, dayStyle);
    };
    m_preview = new TimelineAttachmentPreview(this);
    m_list = new TimelineListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(makeRowDelegate());
    connect(m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { handleDoubleClick(index.row()); });
    connect(m_list, &TimelineListView::openRequested, this,
            [this](int row) { handleDoubleClick(row); });
    connect(m_list, &TimelineListView::previewRequested, this,
            [this](int row) { previewFirstAttachment(row); });
    connect(m_list, &TimelineListView::contextMenuRequested, this,
            [this](int row, const QPoint& position) { showRowContextMenu(row, position); });
    connect(m_list, &TimelineListView::findRequested, m_searchField,
            [this] { m_searchField->setFocus(Qt::ShortcutFocusReason); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateRowActionButton(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateRowActionButton(); });

    m_messageTextField = new QLabel(this);
    m_messageTextField->setAlignment(Qt::AlignCenter);
    m_messageTextField->setWordWrap(true);
    m_messageTextField->setForegroundRole(QPalette::PlaceholderText);
    m_messageTextField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_messageTextField->setContentsMargins(24, 24, 24, 24);

    m_rowActionButton = new QToolButton(m_list->viewport());
    m_rowActionButton->setText(localized(u"DONE"_s));
    m_rowActionButton->setAccessibleName(localized(u"DONE"_s));
    m_rowActionButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_rowActionButton->setFocusPolicy(Qt::TabFocus);
    m_rowActionButton->hide();
    connect(m_rowActionButton, &QToolButton::clicked, this, [this] {
        const int row = m_list->currentIndex().row();
        const std::vector<TimelineRowAction> actions = rowActions(row, RowActionEdge::trailing);
        if (!actions.empty() && actions.front().handler) {
            actions.front().handler();
        }
    });

    auto* findShortcut = new QShortcut(QKeySequence::Find, this);
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findShortcut, &QShortcut::activated, m_searchField,
            [this] { m_searchField->setFocus(Qt::ShortcutFocusReason); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_searchField);
    auto* stack = new QGridLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_list, 0, 0);
    stack->addWidget(m_messageTextField, 0, 0);
    layout->addLayout(stack, 1);
    m_list->viewport()->installEventFilter(this);
}

TimelineViewController::~TimelineViewController() {
    for (const auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

QAbstractItemDelegate* TimelineViewController::makeRowDelegate() {
    auto* delegate = new TimelineRowDelegate(this, m_list);
    delegate->attachToView(m_list);
    return delegate;
}

void TimelineViewController::viewDidLoad() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    invalidateDerivedRows();
    m_lastPersistentContentChangeToken = CloudKitStore::shared().persistentContentChangeToken();
    if (m_services.scheduleFirstFetch) {
        m_firstFetchPending = true;
        m_messageTextField->hide();
        QPointer<TimelineViewController> self(this);
        m_services.scheduleFirstFetch(this, [self] {
            if (self && self->m_firstFetchPending) {
                self->fetchWhenInSight();
            }
        });
    } else {
        fetchCustodyContent();
        ++m_fetchCount;
        ++m_fullFetchCount;
        reloadContent(false);
    }

    auto& center = foundation::NotificationCenter::defaultCenter();
    QPointer<TimelineViewController> self(this);
    m_observers.push_back(center.addObserver(CloudKitStore::didChangeNotification(),
                                             [self](const foundation::Notification&) {
                                                 if (self) {
                                                     self->handleCloudKitStoreDidChange();
                                                 }
                                             }));
    m_observers.push_back(
        center.addObserver(BackgroundServiceStore::calendarDayChangedNotification(),
                           [self](const foundation::Notification&) {
                               // Posted from the monitor's thread or the main one: only queue.
                               foundation::MainQueue::async([self] {
                                   if (self) {
                                       self->handleSignificantTimeChange();
                                   }
                               });
                           }));
}

void TimelineViewController::fetchCustodyContent() {
    LOG_ERROR(u"Not implemented"_s, u"fetchCustodyContent()"_s);
}

CalendarDayStyle TimelineViewController::calendarDayStyle(int, const TimelineRowContext&) const {
    return CalendarDayStyle::none;
}

std::vector<TimelineRowAction> TimelineViewController::rowActions(int, RowActionEdge) { return {}; }

std::optional<std::vector<CustodyEvent>> TimelineViewController::fetchCustodyEvents(
    const QStringList&) {
    return std::nullopt;
}

void TimelineViewController::custodyEventsDidChange(const ChangedEventsPatch&) {
    invalidateDerivedRows();
}

QAbstractItemView* TimelineViewController::timelineTableView() const { return m_list; }

const TimelineItem* TimelineViewController::itemAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_model->items().size())) {
        return nullptr;
    }
    return &m_model->items()[static_cast<std::size_t>(row)];
}

bool TimelineViewController::previousRowIsSameDay(int row,
                                                  const TimelineRowContext& context) const {
    const TimelineItem* previous = itemAt(row - 1);
    if (!previous || !previous->context) {
        return false;
    }
    return foundation::Environment::calendar().isDate(previous->context->keyDate, context.keyDate);
}

std::optional<std::int64_t> TimelineViewController::daysFromToday(Date today, Date date) {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const std::optional<Date> dayStart = calendar.startOfDay(date);
    if (!dayStart) {
        return std::nullopt;
    }
    return calendar.dateComponents({foundation::Calendar::Component::day}, today, *dayStart).day;
}

bool TimelineViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        updateRowActionButton();
    }
    return TimelinePane::eventFilter(watched, event);
}

// --- Rows

void TimelineViewController::reloadContent(bool keepFirstResponder) {
    if (!keepFirstResponder && m_searchField->hasFocus()) {
        m_searchField->clearFocus();
    }
    const QModelIndex firstVisible = m_list->indexAt(QPoint(1, 1));
    const int selectedRow = m_list->currentIndex().row();
    const std::optional<QString> selectedIdentifier = [&]() -> std::optional<QString> {
        const TimelineItem* item = itemAt(selectedRow);
        if (item && item->context && m_list->selectionModel()->isSelected(m_list->currentIndex())) {
            return item->context->custodyEvent.identifier;
        }
        return std::nullopt;
    }();

    m_model->setItems(newTableItems());
    const int count = m_model->rowCount();

    // Keep the selected event selected when it is still listed.
    if (selectedIdentifier) {
        const auto& items = m_model->items();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row].context &&
                items[row].context->custodyEvent.identifier == *selectedIdentifier) {
                m_list->selectionModel()->setCurrentIndex(m_model->index(static_cast<int>(row)),
                                                          QItemSelectionModel::ClearAndSelect);
                break;
            }
        }
    }
    if (count > 0 && firstVisible.isValid()) {
        m_list->scrollTo(m_model->index(std::min(firstVisible.row(), count - 1)),
                         QAbstractItemView::PositionAtTop);
    }
    m_messageTextField->setText(
        localized(u"EXPLANATION: CLICK PLUS OR USE CONTEXT MENU TO CREATE"_s));
    m_messageTextField->setHidden(count > 0);
    updateRowActionButton();
}

std::vector<CustodyEvent::SearchArgument> TimelineViewController::searchArguments(
    const QString& text) const {
    QString cleaned;
    for (const char32_t codePoint : strings::removingLineBreaksAndTabs(text.trimmed()).toUcs4()) {
        if (!strings::isIllegalCharacter(codePoint)) {
            cleaned.append(QString::fromUcs4(&codePoint, 1));
        }
    }
    std::vector<CustodyEvent::SearchArgument> arguments;
    // Every argument must match, so a repeated word adds nothing: each is
    // taken once, which keeps a pasted text of many words cheap.
    std::unordered_set<QString> seen;
    for (const QString& word : cleaned.split(u' ', Qt::SkipEmptyParts)) {
        if (word.size() < 2) {
            continue;
        }
        const QString upper = word.toUpper();
        if (!seen.insert(upper).second) {
            continue;
        }
        std::optional<CustodyPerson> person;
        for (const CustodyPerson& candidate : m_designatedPersons) {
            if (candidate.nick.toUpper().startsWith(upper) ||
                candidate.name.toUpper().startsWith(upper)) {
                person = candidate;
                break;
            }
        }
        arguments.push_back(CustodyEvent::SearchArgument::initFromSearchText(word, person));
    }
    return arguments;
}

std::vector<std::size_t> TimelineViewController::filteredEventIndices() const {
    std::vector<std::size_t> indices;
    const QString text = m_searchField->text();
    if (text.isEmpty()) {
        indices.resize(m_custodyEvents.size());
        for (std::size_t index = 0; index < indices.size(); ++index) {
            indices[index] = index;
        }
        return indices;
    }
    const std::vector<CustodyEvent::SearchArgument> arguments = searchArguments(text);
    if (arguments.empty()) {
        return indices;
    }
    if (m_searchTextsFetch != m_fetchCount || m_searchTexts.size() != m_custodyEvents.size()) {
        m_searchTexts.clear();
        m_searchTexts.reserve(m_custodyEvents.size());
        for (const CustodyEvent& event : m_custodyEvents) {
            m_searchTexts.push_back(event.searchTexts());
        }
        m_searchTextsFetch = m_fetchCount;
    }
    for (std::size_t index = 0; index < m_custodyEvents.size(); ++index) {
        const CustodyEvent& event = m_custodyEvents[index];
        if (std::all_of(arguments.begin(), arguments.end(),
                        [&](const CustodyEvent::SearchArgument& argument) {
                            return event.matches(argument, m_searchTexts[index]);
                        })) {
            indices.push_back(index);
        }
    }
    return indices;
}

TimelineViewController::DayAndMonthCache::DayAndMonthCache()
    : m_calendar(foundation::Environment::calendar()) {}

foundation::DateInterval TimelineViewController::DayAndMonthCache::day(Date date) {
    if (!m_day || !(m_day->start() <= date && date < m_day->end())) {
        m_day = m_calendar.dateInterval(foundation::Calendar::Component::day, date);
    }
    return m_day.value_or(foundation::DateInterval(date, date));
}

Date TimelineViewController::DayAndMonthCache::startOfMonth(Date date) {
    if (!m_month || !(m_month->start() <= date && date < m_month->end())) {
        m_month = m_calendar.dateInterval(foundation::Calendar::Component::month, date);
    }
    return m_month ? m_month->start() : date;
}

std::vector<TimelineRowContext> TimelineViewController::rowContexts(const CustodyEvent& event) {
    DayAndMonthCache cache;
    return rowContexts(event, cache);
}

std::vector<TimelineRowContext> TimelineViewController::rowContexts(const CustodyEvent& event,
                                                                    DayAndMonthCache& cache) {
    const foundation::DateInterval day = cache.day(event.dateFrom);
    const bool sameDay = day.start() <= event.dateTo && event.dateTo < day.end();
    if (sameDay || event.type == CustodyEventType::call) {
        return {{event.dateFrom, cache.startOfMonth(event.dateFrom), event,
                 TimelineCellStyle::singleDayEvent}};
    }
    return {{event.dateFrom, cache.startOfMonth(event.dateFrom), event,
             TimelineCellStyle::multidayEventStart},
            {event.dateTo, cache.startOfMonth(event.dateTo), event,
             TimelineCellStyle::multidayEventEnd}};
}

bool TimelineViewController::shouldSelectRow(int row) const {
    const TimelineItem* item = itemAt(row);
    if (!item) {
        LOG_ERROR(u"Invalid item row"_s, u"tableView(_:shouldSelectRow:)"_s);
        return false;
    }
    return !item->isHeader && item->context;
}

void TimelineViewController::handleDoubleClick(int row) {
    if (row < 0) {
        return;
    }
    const TimelineItem* item = itemAt(row);
    if (!item) {
        LOG_ERROR(u"Invalid item row"_s, u"handleDoubleClick(_:)"_s);
        return;
    }
    if (item->isHeader) {
        return;
    }
    std::optional<CustodyEvent> event;
    if (item->context) {
        event = CloudKitStore::shared().event(item->context->custodyEvent.identifier, true);
    }
    if (!event) {
        LOG_ERROR(u"No custodyEvent"_s, u"handleDoubleClick(_:)"_s);
        return;
    }
    if (!m_services.eventEditor ||
        !m_services.eventEditor->beginPresentingInWindow(*event, m_list)) {
        beep();
    }
}

bool TimelineViewController::canMarkAsActual(const CustodyEvent& event) const {
    if (CloudKitStore::shared().userInitiatedContentChangesLockDate()) {
        return false;
    }
    return event.accessLevel == RecordAccessLevel::owned &&
           (event.status == CustodyEventStatus::planned ||
            event.status == CustodyEventStatus::virtualSpot);
}

void TimelineViewController::commitMarkAsActual(const QString& identifier, int syncDelaySeconds) {
    CloudKitStore& store = CloudKitStore::shared();
    // Read without attachments: the store keeps an event's attachment file
    // when the written event carries no container.
    std::optional<CustodyEvent> event = store.event(identifier, false);
    if (!event) {
        LOG_ERROR(u"No custodyEvent"_s, u"commitMarkAsActual(_:syncDelay:)"_s);
        return;
    }
    if (!canMarkAsActual(*event)) {
        SoundPlayer::shared().play(SoundMotive::denied);
        return;
    }
    SoundPlayer::shared().play(SoundMotive::doneButton);
    event->status = CustodyEventStatus::actual;
    event->alignRelatedProperties();
    store.updateOrInsertEvent(*event, true, syncDelaySeconds);
    reloadContent(false);
}

// --- Search field

QStringList TimelineViewController::recentSearches() const {
    const std::optional<QString> key = searchRecentsAutosaveName();
    if (!key) {
        return {};
    }
    QStringList searches = m_services.settings.defaults().stringArray(*key).value_or(QStringList());
    if (searches.size() > maximumRecentSearches) {
        searches = searches.mid(0, maximumRecentSearches);
    }
    return searches;
}

void TimelineViewController::rememberSearch(const QString& text) {
    const std::optional<QString> key = searchRecentsAutosaveName();
    const QString search = text.trimmed();
    if (!key || search.isEmpty()) {
        return;
    }
    QStringList searches = recentSearches();
    searches.removeAll(search);
    searches.prepend(search);
    m_services.settings.defaults().set(
        foundation::PlistValue(searches.mid(0, maximumRecentSearches)), *key);
}

void TimelineViewController::clearRecentSearches() {
    if (const std::optional<QString> key = searchRecentsAutosaveName()) {
        m_services.settings.defaults().removeObject(*key);
    }
}

QMenu* TimelineViewController::makeSearchMenu(QWidget* parent) {
    auto* menu = new QMenu(localized(u"RECENTS"_s), parent);
    const QStringList searches = recentSearches();
    if (searches.isEmpty()) {
        menu->addAction(localized(u"NO RECENT SEARCHES"_s))->setEnabled(false);
        return menu;
    }
    menu->addAction(localized(u"RECENT SEARCHES"_s))->setEnabled(false);
    for (const QString& search : searches) {
        connect(menu->addAction(search), &QAction::triggered, this, [this, search] {
            m_searchField->setText(search);
            m_searchField->setFocus(Qt::OtherFocusReason);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(localized(u"CLEAR MENU"_s)), &QAction::triggered, this,
            [this] { clearRecentSearches(); });
    return menu;
}

void TimelineViewController::handleUpdateSearchResults() { reloadContent(true); }

// --- Row actions and keyboard

QMenu* TimelineViewController::makeRowContextMenu(int row, QWidget* parent) {
    const std::vector<TimelineRowAction> actions = rowActions(row, RowActionEdge::trailing);
    if (actions.empty()) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    for (const TimelineRowAction& action : actions) {
        QAction* item = menu->addAction(action.title);
        if (const std::optional<QImage> image = NamedImages::image(action.imageName)) {
            item->setIcon(QIcon(QPixmap::fromImage(*image)));
        }
        connect(item, &QAction::triggered, this, [handler = action.handler] {
            if (handler) {
                handler();
            }
        });
    }
    return menu;
}

void TimelineViewController::showRowContextMenu(int row, const QPoint& globalPosition) {
    QMenu* menu = makeRowContextMenu(row, this);
    if (!menu) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void TimelineViewController::updateRowActionButton() {
    const QModelIndex current = m_list->currentIndex();
    const bool selected = current.isValid() && m_list->selectionModel()->isSelected(current);
    const std::vector<TimelineRowAction> actions =
        selected ? rowActions(current.row(), RowActionEdge::trailing)
                 : std::vector<TimelineRowAction>();
    if (actions.empty()) {
        m_rowActionButton->hide();
        return;
    }
    m_rowActionButton->setText(actions.front().title);
    m_rowActionButton->setAccessibleName(actions.front().title);
    if (const std::optional<QImage> image = NamedImages::image(actions.front().imageName)) {
        m_rowActionButton->setIcon(QIcon(QPixmap::fromImage(*image)));
    }
    m_rowActionButton->adjustSize();
    const QRect rect = m_list->visualRect(current);
    // At the bottom of the trailing edge, below the value and the remark.
    m_rowActionButton->move(rect.right() - m_rowActionButton->width() - 8,
                            rect.bottom() - m_rowActionButton->height() - 8);
    m_rowActionButton->show();
    m_rowActionButton->raise();
}

void TimelineViewController::previewFirstAttachment(int row) {
    const TimelineItem* item = itemAt(row);
    if (!item || !item->context) {
        return;
    }
    // The keyboard's way to the click on the first thumbnail: the same items,
    // those whose thumbnail the row shows.
    QList<BlobItem> items;
    if (const auto* delegate = qobject_cast<const TimelineRowDelegate*>(m_list->itemDelegate())) {
        items = delegate->previewItems(m_model->index(row));
    } else if (const std::optional<CustodyEvent> event =
                   eventWithAttachments(item->context->custodyEvent.identifier);
               event && event->blobContainer) {
        items =
            QList<BlobItem>(event->blobContainer->items.begin(), event->blobContainer->items.end());
    }
    if (items.empty()) {
        return;
    }
    didClickItem(row, items, items.front());
}

void TimelineViewController::beep() {
    if (m_services.beep) {
        m_services.beep();
    } else {
        QApplication::beep();
    }
}

// --- Accessible text

QString TimelineViewController::accessibleText(const TimelineRowContext& context,
                                               CalendarDayStyle) const {
    const CustodyEvent& event = context.custodyEvent;
    QStringList parts;
    parts << foundation::DateFormatter::localizedString(context.keyDate,
                                                        foundation::DateFormatter::Style::fullStyle,
                                                        foundation::DateFormatter::Style::noStyle);
    if (!event.title.isEmpty()) {
        parts << event.title;
    }
    const auto time = [](Date date) {
        return foundation::DateFormatter::localizedString(
            date, foundation::DateFormatter::Style::noStyle,
            foundation::DateFormatter::Style::shortStyle);
    };
    if (context.cellStyle != TimelineCellStyle::multidayEventEnd) {
        parts << (event.type == CustodyEventType::care
                      ? localized(u"FROM [TIME_FROM]"_s, {{u"[TIME_FROM]"_s, time(event.dateFrom)}})
                      : localized(u"AT [TIME]"_s, {{u"[TIME]"_s, time(event.dateFrom)}}));
    }
    if (event.type == CustodyEventType::care &&
        (context.cellStyle == TimelineCellStyle::singleDayEvent ||
         context.cellStyle == TimelineCellStyle::multidayEventEnd)) {
        parts << localized(u"TO [TIME_TO]"_s, {{u"[TIME_TO]"_s, time(event.dateTo)}});
    }
    QString caregiver = u"..."_s;
    QStringList beneficiaries;
    for (const CustodyPerson& person : m_designatedPersons) {
        if (caregiver == u"..."_s && person.hasCommonIdentifiers(QStringList{event.caregiver})) {
            caregiver = person.nick;
        }
        if (person.hasCommonIdentifiers(event.beneficiaries)) {
            beneficiaries << person.nick;
        }
    }
    parts << caregiver + u": "_s +
                 (beneficiaries.isEmpty() ? u"..."_s : beneficiaries.join(u", "_s));
    QString remark;
    if (context.cellStyle == TimelineCellStyle::reminder) {
        remark = event.dueText();
    } else if (context.cellStyle != TimelineCellStyle::multidayEventEnd) {
        remark = event.deviationText(false, false, true, false, foundation::Decimal(1))
                     .value_or(QString());
        if (remark.isEmpty() && event.deviationReason == CustodyDeviationReason::disagreement) {
            remark = localized(u"DISAGREEMENT"_s);
        }
    }
    if (!remark.isEmpty()) {
        parts << remark;
    }
    return parts.join(u". "_s);
}

// --- TimelineRowHost

std::optional<CustodyEvent> TimelineViewController::eventWithAttachments(
    const QString& identifier) {
    // The row delegate logs a row whose event is gone.
    return CloudKitStore::shared().event(identifier, true);
}

QString TimelineViewController::contentChangeToken() const {
    return m_lastPersistentContentChangeToken.value_or(QString());
}

bool TimelineViewController::isRowSelectedAndEmphasized(int row) const {
    const QModelIndex index = m_model->index(row);
    return index.isValid() && m_list->selectionModel()->isSelected(index) && m_list->hasFocus() &&
           m_list->isActiveWindow();
}

bool TimelineViewController::shouldAcceptItemClick(int row, const BlobItem&) {
    return m_preview->shouldAcceptItemClick(row, row >= 1 && isRowSelectedAndEmphasized(row));
}

void TimelineViewController::didClickItem(int row, const QList<BlobItem>& rowItems,
                                          const BlobItem& clicked) {
    if (m_services.previewItems) {
        m_services.previewItems(row, rowItems, clicked);
        return;
    }
    m_preview->didClickItem(rowItems, clicked);
}

namespace {

// The text names a URL (as the link opener sees it).
bool makesURL(const QString& text) {
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

}  // namespace

bool TimelineViewController::shouldAcceptURLTextClick(int row, const QString& text) {
    if (row < 1) {
        LOG_ERROR(u"No rowIndex"_s, u"timelineTableViewCell(_:shouldAcceptURLTextClick:)"_s);
        return false;
    }
    return isRowSelectedAndEmphasized(row) && makesURL(text);
}

void TimelineViewController::didClickURLText(int, const QString& text) {
    if (!makesURL(text)) {
        return;
    }
    // Only through the user link opener: a link a user or the other parent
    // wrote can name anything ("file:", a ".desktop" launcher...).
    if (!m_services.linkOpener) {
        beep();
        return;
    }
    m_services.linkOpener->openUrl(QUrl(text, QUrl::StrictMode));
}

// --- Changes

void TimelineViewController::handleCloudKitStoreDidChange() {
    CloudKitStore& store = CloudKitStore::shared();
    if (store.userInitiatedContentChangesLockDate()) {
        m_rowActionButton->hide();
    }
    if (m_lastPersistentContentChangeToken == store.persistentContentChangeToken()) {
        // The rows stay, but whether the selected one can be marked follows
        // the lock (lifted at the end of a transfer without a new token).
        updateRowActionButton();
        return;
    }
    // The events the save changed, when the list shows what was stored
    // before it.
    std::optional<QStringList> changed;
    if (m_lastPersistentContentChangeToken && !m_fetchDeferred && !m_firstFetchPending) {
        changed = store.eventIdentifiersChangedSince(*m_lastPersistentContentChangeToken);
    }
    m_lastPersistentContentChangeToken = store.persistentContentChangeToken();
    fetchWhenInSight(changed);
}

void TimelineViewController::fetchWhenInSight(const std::optional<QStringList>& changedEvents) {
    // Each fetch reads every event the list shows; a list the user cannot
    // see in its window waits until it is shown again.
    if (window() != this && window()->isVisible() && !isVisible()) {
        m_fetchDeferred = true;
        return;
    }
    if (changedEvents && fetchChangedAndReload(*changedEvents)) {
        return;
    }
    fetchAndReload();
}

void TimelineViewController::fetchAndReload() {
    m_fetchDeferred = false;
    m_firstFetchPending = false;
    fetchCustodyContent();
    ++m_fetchCount;
    ++m_fullFetchCount;
    invalidateDerivedRows();
    reloadContent(false);
}

bool TimelineViewController::fetchChangedAndReload(const QStringList& identifiers) {
    std::optional<std::vector<CustodyEvent>> reread = fetchCustodyEvents(identifiers);
    if (!reread) {
        return false;
    }
    const bool searchTextsCurrent =
        m_searchTextsFetch == m_fetchCount && m_searchTexts.size() == m_custodyEvents.size();
    const ChangedEventsPatch patch =
        replaceChangedEvents(m_custodyEvents, identifiers, std::move(*reread));
    ++m_fetchCount;
    if (searchTextsCurrent) {
        std::vector<CustodyEvent::SearchTexts> texts(m_custodyEvents.size());
        for (std::size_t index = 0; index < patch.newIndexOfOld.size(); ++index) {
            if (patch.newIndexOfOld[index] != ChangedEventsPatch::removed) {
                texts[patch.newIndexOfOld[index]] = std::move(m_searchTexts[index]);
            }
        }
        for (const std::size_t index : patch.rereadIndices) {
            texts[index] = m_custodyEvents[index].searchTexts();
        }
        m_searchTexts = std::move(texts);
        m_searchTextsFetch = m_fetchCount;
    }
    custodyEventsDidChange(patch);
    reloadContent(false);
    return true;
}

void TimelineViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fetchDeferred) {
        fetchAndReload();
    }
}

void TimelineViewController::handleSignificantTimeChange() {
    // The day (or the clock or zone) changed: the groups and day columns
    // move, the fetched events stay.
    invalidateDerivedRows();
    reloadContent(false);
}
