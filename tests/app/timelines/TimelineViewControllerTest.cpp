// The lists' shared behaviour: the rows of one event, search and its recent
// searches, the change token, opening, links, the keyboard and the
// accessible texts.

#include "TimelineFixture.h"

#include "support/LogCapture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using berlintime::berlin;
using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

class TimelineViewControllerTest : public TimelineFixture {};

TEST_F(TimelineViewControllerTest, TheRowsOfOneEvent) {
    struct Case {
        const char* name;
        CustodyEventType type;
        Date from, to;
        std::vector<std::pair<TimelineCellStyle, Date>> rows;
    };
    const Date day = berlin(2024, 5, 14, 10);
    const Case cases[] = {
        {"10:00-23:59",
         CustodyEventType::care,
         day,
         berlin(2024, 5, 14, 23, 59),
         {{TimelineCellStyle::singleDayEvent, day}}},
        {"22:00-02:00",
         CustodyEventType::care,
         berlin(2024, 5, 14, 22),
         berlin(2024, 5, 15, 2),
         {{TimelineCellStyle::multidayEventStart, berlin(2024, 5, 14, 22)},
          {TimelineCellStyle::multidayEventEnd, berlin(2024, 5, 15, 2)}}},
        {"ending at midnight",
         CustodyEventType::care,
         berlin(2024, 5, 14, 22),
         berlin(2024, 5, 15),
         {{TimelineCellStyle::multidayEventStart, berlin(2024, 5, 14, 22)},
          {TimelineCellStyle::multidayEventEnd, berlin(2024, 5, 15)}}},
        {"call over midnight",
         CustodyEventType::call,
         berlin(2024, 5, 14, 23, 30),
         berlin(2024, 5, 15, 0, 30),
         {{TimelineCellStyle::singleDayEvent, berlin(2024, 5, 14, 23, 30)}}},
    };
    for (const Case& c : cases) {
        CustodyEvent event = CustodyEvent::initNew(c.type, u"E"_s);
        event.dateFrom = c.from;
        event.dateTo = c.to;
        const std::vector<TimelineRowContext> rows = TimelineViewController::rowContexts(event);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            EXPECT_EQ(rows[index].cellStyle, c.rows[index].first) << c.name;
            EXPECT_EQ(rows[index].keyDate, c.rows[index].second) << c.name;
            EXPECT_EQ(rows[index].keyDateStartOfMonth, berlin(2024, 5, 1)) << c.name;
        }
    }
}

TEST_F(TimelineViewControllerTest, SearchKeepsEventsMatchingEveryWord) {
    const CustodyPerson jonas = addPerson(u"Jonas"_s, CustodyPersonType::caregiver);
    addPerson(u"Mia"_s, CustodyPersonType::child);
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"title"_s, CustodyEventStatus::actual, day, day + 3600, CustodyEventType::care,
             u"Jogging"_s);
    CustodyEvent notes = addEvent(u"notes"_s, CustodyEventStatus::actual, day, day + 3600);
    notes.notes = u"bring the joystick"_s;
    ASSERT_TRUE(store().updateOrInsertEvent(notes, true, 0));
    CustodyEvent place = addEvent(u"place"_s, CustodyEventStatus::actual, day, day + 3600);
    place.locationFrom.title = u"St. John's park"_s;
    place.locationFrom.type = CustodyLocation::LocationType::userSpecified;
    ASSERT_TRUE(store().updateOrInsertEvent(place, true, 0));
    CustodyEvent person = addEvent(u"person"_s, CustodyEventStatus::actual, day, day + 3600);
    person.caregiver = jonas.identifier;
    ASSERT_TRUE(store().updateOrInsertEvent(person, true, 0));
    addEvent(u"other"_s, CustodyEventStatus::actual, day, day + 3600);

    auto diary = make<DiaryViewController>();
    const auto arguments = diary->searchArguments(u"  jo  "_s);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].textUppercased, u"JO"_s);
    ASSERT_TRUE(arguments[0].custodyPerson);
    EXPECT_EQ(arguments[0].custodyPerson->identifier, jonas.identifier);

    diary->searchField()->setText(u"  jo  "_s);
    QStringList found;
    for (const TimelineItem& item : diary->model()->items()) {
        if (item.context) {
            found << item.context->custodyEvent.identifier;
        }
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{u"notes"_s, u"person"_s, u"place"_s, u"title"_s}));
    EXPECT_TRUE(diary->messageTextField()->isHidden());

    // No word of two letters: nothing is kept and the explanation shows.
    for (const QString& text : {u"j"_s, u"j o"_s}) {
        diary->searchField()->setText(text);
        EXPECT_TRUE(diary->searchArguments(text).empty()) << text.toStdString();
        EXPECT_EQ(diary->model()->rowCount(), 0) << text.toStdString();
        EXPECT_FALSE(diary->messageTextField()->isHidden());
        EXPECT_EQ(diary->messageTextField()->text(),
                  u"EXPLANATION: CLICK PLUS OR USE CONTEXT MENU TO CREATE"_s);
    }
}

// The search texts are kept between keystrokes; an edit that leaves the
// number of events alone still reaches the search.
TEST_F(TimelineViewControllerTest, ASearchLooksInTheEventsOfTheLatestFetch) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"title"_s, CustodyEventStatus::actual, day, day + 3600, CustodyEventType::care,
             u"Jogging"_s);
    CustodyEvent other = addEvent(u"other"_s, CustodyEventStatus::actual, day, day + 3600);
    auto diary = make<DiaryViewController>();
    const auto found = [&diary] {
        QStringList identifiers;
        for (const TimelineItem& item : diary->model()->items()) {
            if (item.context) {
                identifiers << item.context->custodyEvent.identifier;
            }
        }
        identifiers.sort();
        return identifiers;
    };
    diary->searchField()->setText(u"jog"_s);
    EXPECT_EQ(found(), QStringList{u"title"_s});

    other.notes = u"Jog to school"_s;
    ASSERT_TRUE(store().updateOrInsertEvent(other, true, 0));
    EXPECT_EQ(found(), (QStringList{u"other"_s, u"title"_s}));
    diary->searchField()->setText(u"jogg"_s);
    EXPECT_EQ(found(), QStringList{u"title"_s});
}

TEST_F(TimelineViewControllerTest, ASearchOfManyWordsIsBounded) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600, CustodyEventType::care,
             u"Swimming"_s);
    auto diary = make<DiaryViewController>();
    QStringList words;
    for (int index = 0; index < 10000; ++index) {
        words << u"swim"_s;
    }
    // Ten thousand times one word is one argument.
    EXPECT_EQ(diary->searchArguments(words.join(u' ')).size(), 1u);
    diary->searchField()->setText(words.join(u' '));
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"a/single"_s}));
    words.clear();
    for (int index = 0; index < 10000; ++index) {
        words << u"w"_s + QString::number(index);
    }
    diary->searchField()->setText(words.join(u' '));
    EXPECT_EQ(diary->model()->rowCount(), 0);
}

TEST_F(TimelineViewControllerTest, TypingRebuildsWithoutTakingTheFocus) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"swim"_s, CustodyEventStatus::actual, day, day + 3600, CustodyEventType::care,
             u"Swimming"_s);
    addEvent(u"read"_s, CustodyEventStatus::actual, day, day + 3600, CustodyEventType::care,
             u"Reading"_s);
    auto diary = make<DiaryViewController>();
    showActive(diary.get());
    diary->searchField()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(diary->searchField()->hasFocus());
    QTest::keyClicks(diary->searchField(), u"sw"_s);
    EXPECT_TRUE(diary->searchField()->hasFocus());
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"swim/single"_s}));
}

TEST_F(TimelineViewControllerTest, RecentSearchesAreRememberedOnEnter) {
    auto reminders = make<RemindersViewController>();
    QMenu* empty = reminders->makeSearchMenu(reminders.get());
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_EQ(empty->actions()[0]->text(), u"NO RECENT SEARCHES"_s);

    for (int index = 0; index < 12; ++index) {
        reminders->searchField()->setText(u"search "_s + QString::number(index));
        QTest::keyClick(reminders->searchField(), Qt::Key_Return);
    }
    reminders->searchField()->setText(u"search 5"_s);
    QTest::keyClick(reminders->searchField(), Qt::Key_Return);
    const QStringList expected{u"search 5"_s, u"search 11"_s, u"search 10"_s, u"search 9"_s,
                               u"search 8"_s, u"search 7"_s,  u"search 6"_s,  u"search 4"_s,
                               u"search 3"_s, u"search 2"_s};
    EXPECT_EQ(reminders->recentSearches(), expected);
    EXPECT_EQ(defaults->stringArray(u"tovquel remindersSearchFieldRecents"_s), expected);
    EXPECT_FALSE(defaults->object(u"tovquel diarySearchFieldRecents"_s));

    QMenu* menu = reminders->makeSearchMenu(reminders.get());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 13);
    EXPECT_EQ(actions[0]->text(), u"RECENT SEARCHES"_s);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), u"search 5"_s);
    EXPECT_TRUE(actions[11]->isSeparator());
    actions[2]->trigger();
    EXPECT_EQ(reminders->searchField()->text(), u"search 11"_s);
    actions[12]->trigger();
    EXPECT_TRUE(reminders->recentSearches().isEmpty());
}

TEST_F(TimelineViewControllerTest, OnlyANewChangeTokenFetches) {
    auto diary = make<DiaryViewController>();
    const auto fetches = diary->fetchCount();
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(diary->fetchCount(), fetches);
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    EXPECT_EQ(diary->fetchCount(), fetches + 1);
    EXPECT_EQ(diary->lastPersistentContentChangeToken(), store().persistentContentChangeToken());
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"a/single"_s}));
}

// Out of sight in a shown window (the other details tab), a list fetches on
// a change only once it shows again.
TEST_F(TimelineViewControllerTest, AHiddenTabFetchesWhenItShowsAgain) {
    QTabWidget tabs;
    auto diary = make<DiaryViewController>();
    tabs.addTab(diary.get(), u"Diary"_s);
    tabs.addTab(new QWidget, u"Reminders"_s);
    tabs.show();
    QCoreApplication::processEvents();
    const auto fetches = diary->fetchCount();

    tabs.setCurrentIndex(1);
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    addEvent(u"b"_s, CustodyEventStatus::actual, day, day + 3600);
    EXPECT_EQ(diary->fetchCount(), fetches);

    tabs.setCurrentIndex(0);
    EXPECT_EQ(diary->fetchCount(), fetches + 1);
    EXPECT_EQ(rowTexts(*diary), (QStringList{u"# December 2026"_s, u"a/single"_s, u"b/single"_s}));
    addEvent(u"c"_s, CustodyEventStatus::actual, day, day + 3600);
    EXPECT_EQ(diary->fetchCount(), fetches + 2);
    tabs.removeTab(0);
    diary->setParent(nullptr);
}

// The application schedules the first fetch after the window's first frame:
// until it runs the list shows neither rows nor the empty-list explanation,
// and a change that comes first fetches in its place.
TEST_F(TimelineViewControllerTest, AScheduledFirstFetchRunsOnce) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    for (const bool changeFirst : {false, true}) {
        std::function<void()> scheduled;
        TimelineServices later = services();
        later.scheduleFirstFetch = [&scheduled](QWidget*, std::function<void()> fetch) {
            scheduled = std::move(fetch);
        };
        DiaryViewController diary(std::move(later));
        ASSERT_TRUE(scheduled);
        EXPECT_EQ(diary.fetchCount(), 0);
        EXPECT_EQ(diary.model()->rowCount(), 0);
        EXPECT_TRUE(diary.messageTextField()->isHidden());
        if (changeFirst) {
            addEvent(u"b"_s, CustodyEventStatus::actual, day, day + 3600);
            EXPECT_EQ(diary.fetchCount(), 1);
        }
        scheduled();
        EXPECT_EQ(diary.fetchCount(), 1) << changeFirst;
        EXPECT_EQ(rowTexts(diary).value(1), u"a/single"_s);
    }
}

TEST_F(TimelineViewControllerTest, OpeningAnEvent) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    addEvent(u"b"_s, CustodyEventStatus::actual, day, day + 3600);
    auto diary = make<DiaryViewController>();
    LogCapture log;
    diary->handleDoubleClick(-1);
    diary->handleDoubleClick(0);  // the header
    EXPECT_TRUE(editor.opened.empty());
    diary->handleDoubleClick(99);
    EXPECT_NE(log.entries().find("handleDoubleClick(_:) [#] Invalid item row"), std::string::npos);

    const int row = rowOf(*diary, u"a"_s);
    diary->handleDoubleClick(row);
    ASSERT_EQ(editor.opened.size(), 1u);
    EXPECT_EQ(editor.opened[0].identifier, u"a"_s);
    EXPECT_EQ(beeps, 0);
    editor.answer = false;
    diary->handleDoubleClick(row);
    EXPECT_EQ(beeps, 1);

    // Deleted meanwhile (without the notification reaching the list).
    const std::optional<CustodyEvent> b = store().event(u"b"_s, false);
    ASSERT_TRUE(b);
    foundation::NotificationCenter::defaultCenter().removeAllObservers();
    ASSERT_TRUE(store().deleteEvent(*b, true));
    log.clear();
    diary->handleDoubleClick(rowOf(*diary, u"b"_s));
    EXPECT_NE(log.entries().find("handleDoubleClick(_:) [#] No custodyEvent"), std::string::npos);
    EXPECT_EQ(editor.opened.size(), 2u);
}

TEST_F(TimelineViewControllerTest, LinksOpenOnlyThroughTheUserLinkOpener) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    auto diary = make<DiaryViewController>();
    showActive(diary.get());
    const int row = rowOf(*diary, u"a"_s);
    diary->listView()->setFocus();
    diary->listView()->setCurrentIndex(diary->model()->index(row));
    QCoreApplication::processEvents();

    LogCapture log;
    EXPECT_FALSE(diary->shouldAcceptURLTextClick(0, u"https://example.org"_s));
    EXPECT_NE(
        log.entries().find("timelineTableViewCell(_:shouldAcceptURLTextClick:) [#] No rowIndex"),
        std::string::npos);
    EXPECT_FALSE(diary->shouldAcceptItemClick(0, BlobItem()));
    EXPECT_NE(log.entries().find("timelineTableViewCell(_:shouldAcceptItemClick:) [#] No rowIndex"),
              std::string::npos);

    struct Case {
        QString text;
        bool desktop;
        bool application;
        bool beep;
    };
    const Case cases[] = {
        {u"https://example.org/a"_s, true, false, false},
        {u"mailto:dad@example.org"_s, true, false, false},
        {u"corvinta2://show?ceid=a"_s, false, true, false},
        {u"file:///etc/passwd"_s, false, false, true},
        {u"javascript:alert(1)"_s, false, false, true},
        {u"ssh://host"_s, false, false, true},
    };
    for (const Case& c : cases) {
        desktop.opened.clear();
        applicationLinks.clear();
        beeps = 0;
        diary->didClickURLText(row, c.text);
        EXPECT_EQ(desktop.opened.size(), c.desktop ? 1u : 0u) << c.text.toStdString();
        EXPECT_EQ(applicationLinks.size(), c.application ? 1u : 0u) << c.text.toStdString();
        EXPECT_EQ(beeps, c.beep ? 1 : 0) << c.text.toStdString();
    }
}

TEST_F(TimelineViewControllerTest, ClicksCountOnlyOnTheSelectedRowOfTheFocusedList) {
    const Date day = berlin(2026, 12, 1, 10);
    addEvent(u"a"_s, CustodyEventStatus::actual, day, day + 3600);
    addEvent(u"b"_s, CustodyEventStatus::actual, day + 7200, day + 9000);
    auto diary = make<DiaryViewController>();
    showActive(diary.get());
    QCoreApplication::processEvents();
    const int a = rowOf(*diary, u"a"_s);
    const int b = rowOf(*diary, u"b"_s);
    diary->listView()->setCurrentIndex(diary->model()->index(a));
    diary->searchField()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(diary->shouldAcceptURLTextClick(a, u"https://example.org"_s));
    diary->listView()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(diary->listView()->isActiveWindow());
    EXPECT_TRUE(diary->shouldAcceptURLTextClick(a, u"https://example.org"_s));
    EXPECT_FALSE(diary->shouldAcceptURLTextClick(a, QString()));
    EXPECT_FALSE(diary->shouldAcceptURLTextClick(b, u"https://example.org"_s));
    EXPECT_TRUE(diary->shouldAcceptItemClick(a, BlobItem()));
    EXPECT_FALSE(diary->shouldAcceptItemClick(b, BlobItem()));
}

TEST_F(TimelineViewControllerTest, Keyboard) {
    const Date now = foundation::now();
    addEvent(u"today"_s, CustodyEventStatus::planned, now + 3600, now + 7200);
    addEvent(u"later"_s, CustodyEventStatus::planned, now + 60 * 86400, now + 60 * 86400 + 3600);
    addEvent(u"photo"_s, CustodyEventStatus::planned, now + 70 * 86400, now + 70 * 86400 + 3600);
    CustodyEvent photo = *store().event(u"photo"_s, true);
    photo.blobContainer = BlobContainer();
    photo.blobContainer->parentIdentifier = photo.identifier;
    // An attachment that does not decode shows no thumbnail, so neither a
    // click nor Space previews it.
    BlobItem broken = photoItem(u"BROKEN"_s);
    broken.data = "not an image";
    photo.blobContainer->items = {broken, photoItem(u"P1"_s), photoItem(u"P2"_s, Qt::darkRed)};
    environment.advance(1);  // a later modification than the insert's
    ASSERT_TRUE(store().updateOrInsertEvent(photo, true, 0));
    const std::optional<CustodyEvent> storedPhoto = store().event(u"photo"_s, true);
    ASSERT_TRUE(storedPhoto && storedPhoto->blobContainer);
    ASSERT_EQ(storedPhoto->blobContainer->items.size(), 3u);

    auto reminders = make<RemindersViewController>();
    ASSERT_EQ(rowTexts(*reminders), (QStringList{u"# TODAY"_s, u"today/reminder"_s, u"# LATER"_s,
                                                 u"later/reminder"_s, u"photo/reminder"_s}));
    showActive(reminders.get());
    TimelineListView* list = reminders->listView();
    list->setFocus();
    QCoreApplication::processEvents();
    list->setCurrentIndex(reminders->model()->index(1));

    // Down skips the header, Up skips it back; Up at the top stays.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 1);

    // Enter opens the event.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(editor.opened.size(), 1u);
    EXPECT_EQ(editor.opened[0].identifier, u"today"_s);

    // The Menu key and Shift+F10 ask for the row's menu, which offers DONE.
    QSignalSpy menus(list, &TimelineListView::contextMenuRequested);
    QTest::keyClick(list, Qt::Key_Menu);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0][0].toInt(), 1);
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    std::unique_ptr<QMenu> menu(reminders->makeRowContextMenu(1, nullptr));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), u"DONE"_s);

    // Space previews the first attachment.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 4);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].row, 4);
    ASSERT_EQ(previews[0].items.size(), 2);
    EXPECT_EQ(previews[0].items[0].identifier, u"P1"_s);
    EXPECT_EQ(previews[0].items[1].identifier, u"P2"_s);
    EXPECT_EQ(previews[0].clicked.identifier, u"P1"_s);

    // Ctrl+F moves the focus to the search field.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(reminders->searchField()->hasFocus());
}

TEST_F(TimelineViewControllerTest, AccessibleTextsAndNames) {
    const CustodyPerson dad = addPerson(u"Dad"_s, CustodyPersonType::caregiver);
    const CustodyPerson mia = addPerson(u"Mia"_s, CustodyPersonType::child);
    const Date now = foundation::now();  // Sunday 13 December 2026, 12:00
    CustodyEvent event = addEvent(u"swim"_s, CustodyEventStatus::planned, now + 3600, now + 7200,
                                  CustodyEventType::care, u"Swimming"_s);
    event.caregiver = dad.identifier;
    event.beneficiaries = {mia.identifier};
    ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));
    auto reminders = make<RemindersViewController>();
    const int row = rowOf(*reminders, u"swim"_s);
    const QString text = reminders->model()->index(row).data(Qt::AccessibleTextRole).toString();
    for (const char* part :
         {"Sunday, December 13, 2026", "Swimming", "FROM 1:00", "Dad: Mia", "TODAY"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString() << " / " << part;
    }
    EXPECT_FALSE(reminders->searchField()->accessibleName().isEmpty());
    EXPECT_EQ(reminders->rowActionButton()->accessibleName(), u"DONE"_s);
    reminders->show();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(reminders->searchField());
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->text(QAccessible::Name).isEmpty());
}

}  // namespace
