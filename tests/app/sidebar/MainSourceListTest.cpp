// The sidebar over a real journal store and a real calendars folder, with
// recording presenters for the windows it opens.

#include "app/common/DeviceCalendarAccessPrompt.h"
#include "app/sidebar/MainSourceListView.h"
#include "app/mainwindow/MainWindowController.h"

#include "core/Localization.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "services/BackgroundServiceStore.h"
#include "support/LogCapture.h"
#include "ui/GenericOutlineView.h"

#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using devicecalendar::AuthorizationStatus;
using devicecalendar::EventStore;
using foundation::NotificationCenter;
using foundation::UserDefaults;
using StartupOption = CustodyEventPresenter::StartupOption;

namespace {

struct RecordingEditor : CustodyEventPresenter {
    QStringList opened;
    QList<QList<StartupOption>> options;
    bool answer = true;
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget* parent) override {
        return beginPresentingInWindowWithOptions(event, parent, {});
    }
    bool beginPresentingInWindowWithOptions(const CustodyEvent& event, QWidget*,
                                            const QList<StartupOption>& startup) override {
        opened << event.identifier;
        options << startup;
        return answer;
    }
};

struct RecordingWindow : WindowPresenter {
    int shown = 0;
    bool beginPresentingInWindow(QWidget*) override {
        ++shown;
        return true;
    }
};

constexpr double day = 86400;

class MainSourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // A fresh folder for each set-up (table rows set up again).
        const QString base = folder.filePath(QString::number(++runs));
        QDir().mkpath(base);
        NotificationCenter::resetDefaultForTesting();
        settingsPosts = 0;
        UserDefaults::resetStandardForTesting(base + "/defaults.plist");
        root = base + "/Work";
        QDir().mkpath(root);
        UserDefaults::standard().set(foundation::PlistValue(root),
                                     "tovquel.deviceCalendarsRootPath");
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
        DeviceEventStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting(base + "/store");
        CloudKitStore::shared().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(CloudKitStore::shared().persistentContainer(), nullptr);
        NotificationCenter::defaultCenter().addObserver(
            MainSourceListSettings::changeNotificationName(),
            [this](const foundation::Notification&) { ++settingsPosts; });
    }
    void TearDown() override {
        sidebar.reset();
        DeviceEventStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting();
        EventStore::setAccessPrompt({});
        EventStore::setAccessSettingsOpener({});
        DeviceCalendarAccessPrompt::setQuestionObserverForTesting({});
        UserDefaults::resetStandardForTesting();
        NotificationCenter::resetDefaultForTesting();
    }

    CustodyPerson addPerson(CustodyPersonType type, const QString& nick, qint64 color = 7) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.nick = nick;
        person.colorEncoded.index = color;
        EXPECT_TRUE(CloudKitStore::shared().updateOrInsertPerson(person, std::nullopt, false));
        return person;
    }
    CustodyEvent addSeries(const QString& title, foundation::Date until) {
        CustodyEvent series =
            CustodyEvent::initNew(CustodyEventType::care, CustodyEvent::newIdentifier());
        series.title = title;
        series.dateFrom = series.plannedDateFrom = foundation::now() - 60 * day;
        series.dateTo = series.plannedDateTo = series.dateFrom + 3600;
        series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
        series.recurrenceRule.step = 1;
        series.recurrenceRule.repeatUntilDate = until;
        EXPECT_TRUE(CloudKitStore::shared().updateOrInsertEvent(series, false, 0));
        return series;
    }
    static void save() {
        EXPECT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    }
    void family() {
        addPerson(CustodyPersonType::caregiver, "Mum", 0);
        addPerson(CustodyPersonType::child, "Anna", 4);
        save();
    }
    QString makeCalendar(const QString& path, const QString& title, const QString& color = {}) {
        const QString folderPath = root + '/' + path;
        QDir().mkpath(folderPath);
        writeFile(folderPath + "/displayname", title.toUtf8());
        if (!color.isEmpty()) {
            writeFile(folderPath + "/color", color.toUtf8());
        }
        return folderPath;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void open() {
        DeviceEventStore::shared().validateUserSettingsInitializingEventStoreIfRequired();
        MainSourceListServices services;
        services.personsWindow = &personsWindow;
        services.eventEditor = &editor;
        services.beep = [this] { ++beeps; };
        sidebar = std::make_unique<MainSourceListView>(std::move(services));
        sidebar->resize(320, 700);
        sidebar->show();
    }
    MainSourceListViewController& controller() { return *sidebar->controller(); }
    GenericOutlineView& view() { return *sidebar->outlineView(); }
    GenericOutlineItem* item(const QString& identifier) {
        return controller().reusableItemsByIdentifier.value(identifier).get();
    }
    QString idOf(const QString& nick) {
        for (const CustodyPerson& person : controller().designatedPersons) {
            if (person.nick == nick) return person.identifier;
        }
        return {};
    }
    QModelIndex indexOf(const QString& identifier) {
        return view().outlineModel()->indexForItem(item(identifier));
    }
    QAbstractButton* button(const QString& identifier) {
        auto* cell = qobject_cast<GenericOutlineViewCell*>(view().indexWidget(indexOf(identifier)));
        return cell ? cell->genericButton.data() : nullptr;
    }
    bool ticked(const QString& identifier) {
        QAbstractButton* shown = button(identifier);
        EXPECT_NE(shown, nullptr) << identifier.toStdString();
        return shown && shown->isChecked();
    }
    QStringList childIdentifiers(const QString& identifier) {
        QStringList result;
        const auto& list =
            identifier.isEmpty() ? controller().contentArray : item(identifier)->children;
        for (const auto& child : list) result << child->itemIdentifier();
        return result;
    }
    QStringList titles(const QString& identifier) {
        QStringList result;
        for (const auto& child : item(identifier)->children) result << child->title;
        return result;
    }
    void press(int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view(), &down);
    }
    static std::optional<MainSourceListSettings> stored() {
        return SettingsStore::standard().codableValue<MainSourceListSettings>(
            MainSourceListSettings::userDefaultsKey());
    }
    // The colour of every opaque pixel of the button's image; invalid when
    // they differ.
    static QColor opaqueColour(QAbstractButton* shown) {
        const QImage image = shown->icon().pixmap(QSize(16, 16)).toImage();
        QColor found;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() != 255) continue;
                if (found.isValid() && found.rgb() != pixel.rgb()) return QColor();
                found = pixel;
            }
        }
        return found;
    }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    int runs = 0;
    QString root;
    RecordingEditor editor;
    RecordingWindow personsWindow;
    int beeps = 0;
    int settingsPosts = 0;
    std::unique_ptr<MainSourceListView> sidebar;
};

TEST_F(MainSourceListTest, WithoutAChildOnlySetupPersonsAndExpiringEventsShow) {
    addPerson(CustodyPersonType::caregiver, "Mum");
    addSeries("Weekend", foundation::now() + 10 * day);
    save();
    makeCalendar("personal", "Personal");
    open();
    EXPECT_EQ(childIdentifiers({}), QStringList({"setupPersons", "expiringEvents"}));
    ASSERT_NE(button("setupPersons"), nullptr);
    EXPECT_EQ(button("setupPersons")->text(), localized("SETUP PERSONS"));
    view().setFocus();
    view().setCurrentIndex(indexOf("expiringEvents"));
    press(Qt::Key_Return);
    EXPECT_EQ(personsWindow.shown, 1);
    EXPECT_TRUE(editor.opened.isEmpty());
}

TEST_F(MainSourceListTest, AFreshUserSeesEverythingTickedAndTheDefaultStyles) {
    family();
    makeCalendar("personal", "Personal");
    open();
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "calendars"}));
    EXPECT_EQ(childIdentifiers("persons"), QStringList({"caregiver", "child", "custodyEventTypes",
                                                        "barColorsRole", "barLabelStyle"}));
    EXPECT_EQ(titles("caregiver"), QStringList{"Mum"});
    EXPECT_EQ(childIdentifiers("custodyEventTypes"),
              QStringList({"care", "call", "expense", "memo"}));
    EXPECT_EQ(childIdentifiers("barLabelStyle"), QStringList({"TPV", "TDE"}));
    for (const QString& on : {idOf("Mum"), idOf("Anna"), QString("care"), QString("memo"),
                              QString("RBE"), QString("TPV"), QString("personal")}) {
        EXPECT_TRUE(ticked(on)) << on.toStdString();
    }
    EXPECT_FALSE(ticked("RCA"));
    EXPECT_FALSE(ticked("TDE"));
    // Every node starts expanded; what assistive technology reads.
    EXPECT_TRUE(view().isItemExpanded(item("source:Work")));
    QAccessibleInterface* anna = QAccessible::queryAccessibleInterface(button(idOf("Anna")));
    EXPECT_EQ(anna->text(QAccessible::Name), "Anna");
    EXPECT_TRUE(anna->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(button("RCA"))->state().checked);
    EXPECT_FALSE(stored());
}

TEST_F(MainSourceListTest, PersonChoicesKeepOneOfEachTypeShown) {
    struct Case {
        const char* name;
        QStringList children;    // nicks; a repeated nick is one person with two records
        QStringList deselected;  // "#n" is the identifier of the n-th child record
        QString click;           // a nick, or a row identifier
        int posts;
        std::optional<QStringList> storedDeselected;
        QStringList tickedAfter, untickedAfter;
    };
    const Case cases[] = {
        {"onlyTickedChild", {"Anna"}, {}, "Anna", 0, std::nullopt, {"Anna"}, {}},
        {"oneOfTwo", {"Anna", "Ben"}, {}, "Ben", 1, QStringList{"#1"}, {"Anna"}, {"Ben"}},
        {"allDeselected", {"Anna", "Ben"}, {"#0", "#1"}, "", 0, std::nullopt, {"Anna"}, {"Ben"}},
        {"tickedAgain",
         {"Anna", "Ben", "Anna"},
         {"#2", "gone"},
         "Anna",
         1,
         QStringList{"gone"},
         {"Anna", "Ben"},
         {}},
        {"radioAlreadyOn", {"Anna"}, {}, "RBE", 1, QStringList(), {"RBE"}, {"RCA"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        addPerson(CustodyPersonType::caregiver, "Mum");
        QStringList records;
        for (const QString& nick : row.children) {
            records << addPerson(CustodyPersonType::child, nick).identifier;
        }
        save();
        auto resolve = [&records](QStringList list) {
            for (QString& entry : list) {
                if (entry.startsWith('#')) entry = records[entry.mid(1).toInt()];
            }
            return list;
        };
        if (!row.deselected.isEmpty()) {
            MainSourceListSettings settings;
            settings.deselectedCustodyPersonIdentifiers = resolve(row.deselected);
            SettingsStore::standard().setCodableValue(settings,
                                                      MainSourceListSettings::userDefaultsKey());
        }
        open();
        const auto rowOf = [this](const QString& name) {
            return idOf(name).isEmpty() ? name : idOf(name);
        };
        if (!row.click.isEmpty()) {
            ASSERT_NE(button(rowOf(row.click)), nullptr);
            button(rowOf(row.click))->click();
        }
        EXPECT_EQ(settingsPosts, row.posts);
        if (row.storedDeselected) {
            ASSERT_TRUE(stored());
            EXPECT_EQ(stored()->deselectedCustodyPersonIdentifiers.value_or(QStringList()),
                      resolve(*row.storedDeselected));
        } else if (row.deselected.isEmpty()) {
            EXPECT_FALSE(stored());
        }
        for (const QString& name : row.tickedAfter) EXPECT_TRUE(ticked(rowOf(name)));
        for (const QString& name : row.untickedAfter) EXPECT_FALSE(ticked(rowOf(name)));
    }
}

TEST_F(MainSourceListTest, EventTypeCalendarAndStyleChoicesAreSavedWhole) {
    family();
    makeCalendar("personal", "Personal");
    open();
    button("call")->click();
    button("personal")->click();
    button("TDE")->click();
    button("RCA")->click();
    EXPECT_EQ(settingsPosts, 4);
    MainSourceListSettings expected;
    expected.deselectedCustodyEventTypes = std::vector{CustodyEventType::call};
    expected.deselectedCalendarIdentifiers = QStringList{"personal"};
    expected.barLabelStyle = BarLabelStyle::titleAndDeviation;
    expected.barColorsRole = CustodyPersonRole::caregiver;
    EXPECT_EQ(stored(), expected);
    EXPECT_FALSE(ticked("call"));
    EXPECT_FALSE(ticked("personal"));
    EXPECT_TRUE(ticked("TDE"));
    button("call")->click();
    EXPECT_EQ(stored()->deselectedCustodyEventTypes, std::vector<CustodyEventType>());
}

TEST_F(MainSourceListTest, ActionsRefuseSendersWithoutTheirRowAndSaveNothing) {
    family();
    open();
    using Action = void (MainSourceListViewController::*)(QObject*);
    QWidget stray;
    QWidget onCare;
    onCare.setProperty("mainSourceListItemIdentifier", QStringLiteral("care"));
    QObject notAView;
    struct Case {
        Action action;
        QObject* sender;
        const char* line;
    };
    const Case cases[] = {
        {&MainSourceListViewController::handleCalendarSelection, nullptr,
         "handleCalendarSelection(_:) [#] No view"},
        {&MainSourceListViewController::handleBarColorsSelection, &notAView,
         "handleBarColorsSelection(_:) [#] No view"},
        {&MainSourceListViewController::handleCustodyEventTypesSelection, &stray,
         "handleCustodyEventTypesSelection(_:) [#] No item"},
        {&MainSourceListViewController::handleBarColorsSelection, &onCare,
         "handleBarColorsSelection(_:) [#] No custodyPersonRole"},
        {&MainSourceListViewController::handleBarLabelStyleSelection, &onCare,
         "handleBarLabelStyleSelection(_:) [#] No barLabelStyle"},
        {&MainSourceListViewController::handleCustodyPersonSelection, &onCare,
         "handleCustodyPersonSelection(_:) [#] No custodyPerson"},
        {&MainSourceListViewController::handleCalendarSelection, &onCare,
         "handleCalendarSelection(_:) [#] No calendar"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        LogCapture log;
        (controller().*row.action)(row.sender);
        EXPECT_NE(log.entries().find(row.line), std::string::npos) << log.entries();
    }
    EXPECT_EQ(settingsPosts, 0);
    EXPECT_FALSE(stored());
}

TEST_F(MainSourceListTest, CalendarsAreGroupedByAccountTitle) {
    family();
    // The root folder is itself named "Work": its loose calendars and those
    // of the "Work" account folder share one node.
    makeCalendar("loose", "Loose");
    makeCalendar("Work/office", "Office", "#zzz");
    makeCalendar("home/family", "Family", "#00FF00");
    open();
    EXPECT_EQ(childIdentifiers("calendars"), QStringList({"source:Work", "source:home"}));
    EXPECT_EQ(titles("source:Work"), QStringList({"Loose", "Office"}));
    EXPECT_EQ(opaqueColour(button("home/family")), QColor("#00FF00"));
    EXPECT_TRUE(opaqueColour(button("Work/office")).isValid());  // damaged: the store's default

    // A folder made later appears after the store's change notification.
    makeCalendar("home/school", "School");
    NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    EXPECT_EQ(childIdentifiers("source:home"), QStringList({"home/family", "home/school"}));
    // Nodes seen before keep their state; a new node starts collapsed.
    EXPECT_TRUE(view().isItemExpanded(item("source:home")));
    makeCalendar("later/x", "X");
    NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    ASSERT_TRUE(item("source:later"));
    EXPECT_FALSE(view().isItemExpanded(item("source:later")));
}

TEST_F(MainSourceListTest, WithoutCalendarAccessAButtonAsksForIt) {
    family();
    makeCalendar("personal", "Personal");
    EventStore::setAuthorizationStatus(AuthorizationStatus::notDetermined);
    int asked = 0;
    EventStore::setAccessPrompt([&asked] {
        ++asked;
        return true;
    });
    open();
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "enableCalendars"}));
    button("enableCalendars")->click();
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < 20 && !item("calendars"); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "calendars"}));
}

// The program's own question: window-modal over the sidebar's window, it
// names the folder; "Don't Allow" keeps the button, which asks again, and
// "Allow" brings the calendars into the sidebar.
TEST_F(MainSourceListTest, TheAccessQuestionNamesTheFolderAndItsAnswerIsKept) {
    family();
    makeCalendar("x", "Family");
    EventStore::setAuthorizationStatus(AuthorizationStatus::notDetermined);
    DeviceCalendarAccessPrompt::install();
    struct Asked {
        QString text;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* parent = nullptr;
    };
    std::vector<Asked> asked;
    bool allow = false;
    DeviceCalendarAccessPrompt::setQuestionObserverForTesting([&](QMessageBox* question) {
        asked.push_back({question->text() + '\n' + question->informativeText(),
                         question->windowModality(), question->parentWidget()});
        for (QAbstractButton* answer : question->buttons()) {
            if (answer->text() == localized(allow ? "ALLOW" : "DON'T ALLOW")) {
                answer->click();
            }
        }
    });
    open();
    QApplication::setActiveWindow(sidebar.get());
    ASSERT_EQ(childIdentifiers({}), QStringList({"persons", "enableCalendars"}));

    button("enableCalendars")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].text.contains(QDir::toNativeSeparators(root)))
        << asked[0].text.toStdString();
    EXPECT_EQ(asked[0].modality, Qt::WindowModal);
    EXPECT_EQ(asked[0].parent, sidebar->window());
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::denied);
    QCoreApplication::processEvents();
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "enableCalendars"}));

    allow = true;
    button("enableCalendars")->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::fullAccess);
    for (int i = 0; i < 50 && !item("calendars"); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "calendars"}));
    ASSERT_TRUE(item("source:Work"));
    EXPECT_EQ(titles("source:Work"), QStringList({"Family"}));
}

TEST_F(MainSourceListTest, StoreChangesRebuildOnlyWithANewToken) {
    family();
    open();
    CloudKitStore& store = CloudKitStore::shared();
    NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    const QWidget* cell = view().indexWidget(indexOf(idOf("Anna")));
    addPerson(CustodyPersonType::child, "Ben");
    NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(view().indexWidget(indexOf(idOf("Anna"))), cell);
    EXPECT_EQ(idOf("Ben"), QString());
    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(false));
    EXPECT_NE(idOf("Ben"), QString());
    EXPECT_EQ(*controller().lastPersistentContentChangeToken, store.persistentContentChangeToken());
}

TEST_F(MainSourceListTest, ARebuildShowsEachOptionAsItsChoiceStands) {
    family();
    open();
    const QString anna = idOf("Anna");
    const auto picture = [this](const QString& identifier) {
        return button(identifier)->icon().pixmap(QSize(16, 16)).toImage();
    };
    const QImage tickedImage = picture(anna);
    // Refused: the only ticked child comes back ticked, with its ticked image.
    button(anna)->click();
    EXPECT_TRUE(ticked(anna));
    EXPECT_EQ(picture(anna), tickedImage);
    // Nothing changed: the same rows, still working.
    controller().rebuildContent();
    EXPECT_TRUE(ticked(anna));
    EXPECT_EQ(picture(anna), tickedImage);
    EXPECT_TRUE(ticked("call"));
    button("call")->click();
    EXPECT_FALSE(ticked("call"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->deselectedCustodyEventTypes,
              std::optional(std::vector<CustodyEventType>{CustodyEventType::call}));
    controller().rebuildContent();
    EXPECT_FALSE(ticked("call"));
}

TEST_F(MainSourceListTest, ExpiringEventsOpenTheirEditorOnTheRepeatUntilDate) {
    family();
    const CustodyEvent series = addSeries("Weekend", foundation::now() + 10 * day);
    save();
    open();
    ASSERT_EQ(childIdentifiers("expiringEvents"), QStringList{series.identifier});
    EXPECT_TRUE(item(series.identifier)->title.startsWith("Weekend ("));
    EXPECT_FALSE(item(series.identifier)->image.value_or(QImage()).isNull());
    EXPECT_FALSE(item("persons")->selectionEnabled);

    const QRect rowRect = view().visualRect(indexOf(series.identifier));
    for (int click = 1; click <= 2; ++click) {
        QMouseEvent pressEvent(QEvent::MouseButtonPress, rowRect.center(),
                               view().viewport()->mapToGlobal(rowRect.center()), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &pressEvent);
        EXPECT_EQ(editor.opened.size(), click);
        EXPECT_EQ(view().selectedRow(), -1);
    }
    EXPECT_EQ(editor.opened[0], series.identifier);
    EXPECT_EQ(editor.options[0], QList{StartupOption::focusOnRepeatUntilDate});

    // Return on the current row opens it too; an editor that cannot open beeps.
    editor.answer = false;
    view().selectionModel()->setCurrentIndex(indexOf(series.identifier),
                                             QItemSelectionModel::NoUpdate);
    press(Qt::Key_Return);
    EXPECT_EQ(editor.opened.size(), 3);
    EXPECT_EQ(beeps, 1);

    // Gone from the store meanwhile: a line, nothing opened.
    CustodyEvent gone = series;
    gone.identifier = CustodyEvent::newIdentifier();
    controller().expiringEvents.push_back(gone);
    controller().rebuildContent();
    LogCapture log;
    view().selectionModel()->select(indexOf(gone.identifier), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(log.contains("] No custodyEvent\n"));
    EXPECT_EQ(editor.opened.size(), 3);
}

TEST_F(MainSourceListTest, TheTitleOfAnExpiringSeriesNamesItsEndInTheSentence) {
    CustodyEvent series = CustodyEvent::initNew(CustodyEventType::care, "S");
    series.title = "Weekend";
    series.recurrenceRule.repeatUntilDate = foundation::Date(788875200.0);  // 2025-12-31 noon
    const QString till = localized("TILL [DATE] / APPENDIX", {{"[DATE]", "12/31/25"}});
    EXPECT_NE(till, "TILL 12/31/25 / APPENDIX");  // English text exists
    EXPECT_EQ(MainSourceListViewController::expiringEventTitle(series), "Weekend (" + till + ")");
    // Without an end: still a title, no crash.
    series.recurrenceRule.repeatUntilDate = foundation::Date::distantPast();
    EXPECT_TRUE(MainSourceListViewController::expiringEventTitle(series).startsWith("Weekend ("));
}

TEST_F(MainSourceListTest, DayChangesRebuildTheExpiringEvents) {
    family();
    addSeries("Weekend", foundation::now() + 30 * day);
    save();
    open();
    EXPECT_FALSE(item("expiringEvents"));
    environment.advance(10 * day);
    NotificationCenter::defaultCenter().post(
        BackgroundServiceStore::calendarDayChangedNotification());
    EXPECT_FALSE(item("expiringEvents"));  // queued on the main queue
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("expiringEvents"));
}

TEST_F(MainSourceListTest, ExpansionSurvivesRebuilds) {
    family();
    open();
    view().collapse(indexOf("persons"));
    controller().rebuildContent();
    EXPECT_FALSE(view().isItemExpanded(item("persons")));
    EXPECT_TRUE(view().isItemExpanded(item("child")));
    view().expand(indexOf("persons"));
    view().collapse(indexOf("child"));
    controller().rebuildContent();
    EXPECT_TRUE(view().isItemExpanded(item("persons")));
    EXPECT_FALSE(view().isItemExpanded(item("child")));
}

TEST_F(MainSourceListTest, OptionsAreTintedAndFollowThePalette) {
    family();
    open();
    CustodyPerson anna;
    for (const CustodyPerson& person : controller().designatedPersons) {
        if (person.nick == "Anna") anna = person;
    }
    EXPECT_EQ(opaqueColour(button(anna.identifier)), anna.colorEncoded.color(Appearance::light));
    const QPalette original = QApplication::palette();
    QPalette green = original;
    green.setColor(QPalette::Highlight, QColor("#00C000"));
    QApplication::setPalette(green);
    QCoreApplication::processEvents();  // Qt posts the change to the widgets
    EXPECT_EQ(opaqueColour(button("care")), QColor("#00C000"));
    EXPECT_EQ(opaqueColour(button("RBE")), QColor("#00C000"));
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    EXPECT_EQ(opaqueColour(button("care")), original.color(QPalette::Highlight));
}

TEST_F(MainSourceListTest, TheKeyboardMovesThroughRowsAndTogglesOptions) {
    family();
    open();
    view().setFocus();
    view().setCurrentIndex(indexOf("custodyEventTypes"));
    press(Qt::Key_Down);
    EXPECT_EQ(view().currentIndex(), indexOf("care"));
    press(Qt::Key_Down);
    EXPECT_EQ(view().currentIndex(), indexOf("call"));
    press(Qt::Key_Space);
    EXPECT_FALSE(ticked("call"));
    EXPECT_EQ(settingsPosts, 1);
    // The place is kept across the rebuild the choice made.
    EXPECT_EQ(view().currentIndex(), indexOf("call"));
    press(Qt::Key_Space);
    EXPECT_TRUE(ticked("call"));
}

TEST_F(MainSourceListTest, OddInputIsShownPlainlyAndLosesNothing) {
    MainSourceListSettings settings;
    settings.deselectedCalendarIdentifiers = QStringList{"a0/c0"};
    settings.barColorsRole = CustodyPersonRole::caregiver;
    SettingsStore::standard().setCodableValue(settings, MainSourceListSettings::userDefaultsKey());
    addPerson(CustodyPersonType::caregiver, "");
    addPerson(CustodyPersonType::child, "<b>Anna</b>\nline\x01");
    save();
    for (int account = 0; account < 100; ++account) {
        for (int calendar = 0; calendar < 5; ++calendar) {
            makeCalendar(QString("a%1/c%2").arg(account).arg(calendar),
                         calendar == 0 ? QString(10000, 'x') : QString("Cal %1").arg(calendar));
        }
    }
    open();
    EXPECT_EQ(childIdentifiers("calendars").size(), 100);
    EXPECT_EQ(item("a0/c1")->title, "Cal 1");
    EXPECT_FALSE(ticked("a0/c0"));
    const QString anna = idOf("<b>Anna</b>\nline\x01");
    EXPECT_EQ(item(anna)->title, "<b>Anna</b> line ");
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view().indexWidget(indexOf(anna)));
    EXPECT_EQ(cell->textField->textFormat(), Qt::PlainText);

    // The same calendar twice, one named like a node, one without colour.
    auto twice = std::make_shared<devicecalendar::Calendar>();
    twice->calendarIdentifier = "persons";
    twice->title = "Twice";
    twice->sourceTitle = "Other";
    controller().calendars = {twice, twice};
    controller().rebuildContent();
    EXPECT_EQ(childIdentifiers("source:Other"), QStringList{"calendar:persons"});
    EXPECT_EQ(childIdentifiers({}), QStringList({"persons", "calendars"}));
    EXPECT_EQ(opaqueColour(button("calendar:persons")),
              NamedColors::color(NamedColors::redColorName()).value());

    // A person record without counterpart identifiers: a line, nothing saved.
    CustodyPerson loose = CustodyPerson::initNew(CustodyPersonType::child);
    loose.nick = "Loose";
    controller().designatedPersons.push_back(loose);
    controller().rebuildContent();
    LogCapture log;
    button(loose.identifier)->click();
    EXPECT_TRUE(log.contains("handleCustodyPersonSelection(_:) [#"));
    EXPECT_TRUE(log.contains("] No counterpartIdentifiers\n"));
    EXPECT_EQ(settingsPosts, 0);
    EXPECT_EQ(stored(), settings);
}

}  // namespace

namespace {

// Persons, two accounts' calendars and expiring series, light and dark, side
// by side in <build>/test-output/shell/sidebar.png, and in its pane of the
// main window (sidebar-in-main-window-light.png, -dark.png). Under Xvfb (see
// CMakeLists.txt) it is drawn by a real X server.
TEST_F(MainSourceListTest, ScreenshotLightAndDark) {
    addPerson(CustodyPersonType::caregiver, "Mum", 0);
    addPerson(CustodyPersonType::caregiver, "Dad", 9);
    addPerson(CustodyPersonType::child, "Anna", 4);
    addPerson(CustodyPersonType::child, "Ben", 11);
    addSeries("Weekend", foundation::now() + 10 * day);
    addSeries("Swimming lessons", foundation::now() + 18 * day);
    save();
    makeCalendar("Work/office", "Office", "#E0A030");
    makeCalendar("Work/team", "Team", "#30A0E0");
    makeCalendar("home/family", "Family", "#40B060");
    MainSourceListSettings settings;
    settings.deselectedCustodyPersonIdentifiers = QStringList();
    settings.deselectedCalendarIdentifiers = QStringList{"Work/team"};
    SettingsStore::standard().setCodableValue(settings, MainSourceListSettings::userDefaultsKey());

    const QPalette original = QApplication::palette();
    QList<QImage> pictures;
    for (const QPalette& palette :
         {QApplication::style()->standardPalette(), testscreenshots::darkPalette()}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        open();
        sidebar->resize(280, 560);
        QCoreApplication::processEvents();
        pictures << sidebar->grab().toImage();
        sidebar.reset();

        // In its pane of the main window (the calendar pane beside it).
        MainSourceListServices services;
        services.personsWindow = &personsWindow;
        services.eventEditor = &editor;
        MainWindowServices windowServices;
        windowServices.spreadsheetURL = [] { return std::optional<QUrl>(); };
        windowServices.dueRemindersCount = [] { return std::int64_t(0); };
        MainWindowParts parts;
        parts.sourceList = new MainSourceListView(std::move(services));
        MainWindowController window(parts, std::move(windowServices));
        window.resize(1100, 640);
        window.show();
        QCoreApplication::processEvents();
        const bool isDark = pictures.size() == 2;
        const QString windowPath =
            QDir(testscreenshots::outputFolder(QStringLiteral("shell")))
                .filePath(QString("sidebar-in-main-window-%1.png").arg(isDark ? "dark" : "light"));
        EXPECT_TRUE(window.grab().save(windowPath));
        EXPECT_TRUE(window.isAncestorOf(parts.sourceList));
    }
    QApplication::setPalette(original);
    ASSERT_EQ(pictures.size(), 2);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    // The background follows the palette.
    const QPoint corner(pictures[0].width() - 3, pictures[0].height() - 3);
    EXPECT_GT(qGray(pictures[0].pixel(corner)), 150);
    EXPECT_LT(qGray(pictures[1].pixel(corner)), 100);

    QImage both(pictures[0].width() * 2 + 16, pictures[0].height(), QImage::Format_ARGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, pictures[0]);
    painter.drawImage(pictures[0].width() + 16, 0, pictures[1]);
    painter.end();
    const QString path =
        QDir(testscreenshots::outputFolder(QStringLiteral("shell"))).filePath("sidebar.png");
    ASSERT_TRUE(both.save(path));
    std::cout << "Sidebar screenshot (" << QGuiApplication::platformName().toStdString()
              << ") saved to " << QDir::cleanPath(path).toStdString() << std::endl;
}

}  // namespace
