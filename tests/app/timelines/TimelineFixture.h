#pragma once

// The diary and the reminders over a temporary journal: settings in a
// temporary file, a recording editor presenter and link opener, and helpers
// that store events as the editor would.

#include "support/PeopleFixture.h"

#include "app/common/UserLinkOpener.h"
#include "app/timelines/DiaryViewController.h"
#include "app/timelines/RemindersViewController.h"

#include "core/BerlinTime.h"
#include "core/SettingsStore.h"
#include "platform/foundation/UserDefaults.h"
#include "support/RecordingSounds.h"
#include "ui/SoundPlayer.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <memory>

class RecordingEditor : public CustodyEventPresenter {
public:
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget*) override {
        opened.push_back(event);
        return answer;
    }
    std::vector<CustodyEvent> opened;
    bool answer = true;
};

class RecordingDesktop : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

class TimelineFixture : public PeopleFixture {
protected:
    void SetUp() override {
        PeopleFixture::SetUp();
        defaults = std::make_unique<foundation::UserDefaults>(folder.filePath("defaults.plist"));
        SoundPlayer::shared().setService(std::make_unique<RecordingSounds>(&playedSounds));
    }
    void TearDown() override {
        SoundPlayer::shared().reset();
        PeopleFixture::TearDown();
    }

    TimelineServices services() {
        TimelineServices services;
        services.eventEditor = &editor;
        services.linkOpener = &linkOpener;
        services.beep = [this] { ++beeps; };
        services.settings = SettingsStore(*defaults);
        services.previewItems = [this](int row, const QList<BlobItem>& items,
                                       const BlobItem& clicked) {
            previews.push_back({row, items, clicked});
        };
        return services;
    }

    template <typename Controller>
    std::unique_ptr<Controller> make() {
        auto controller = std::make_unique<Controller>(services());
        tester = std::make_unique<QAbstractItemModelTester>(
            controller->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return controller;
    }

    // Stores an event (actual dates for concluded statuses, planned ones
    // for planned events) and posts the change.
    static CustodyEvent addEvent(const QString& identifier, CustodyEventStatus status,
                                 foundation::Date from, foundation::Date to,
                                 CustodyEventType type = CustodyEventType::care,
                                 const QString& title = QString()) {
        CustodyEvent event = CustodyEvent::initNew(type, identifier);
        event.title = title.isEmpty() ? identifier : title;
        event.status = status;
        event.plannedDateFrom = event.dateFrom = from;
        event.plannedDateTo = event.dateTo = to;
        event.alignRelatedProperties();
        EXPECT_TRUE(store().updateOrInsertEvent(event, false, 0));
        EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(true));
        return event;
    }

    // Shown as the active window, so that focus and selection emphasis are
    // those of a window the user works in.
    static void showActive(QWidget* widget) {
        widget->show();
        widget->activateWindow();
        QApplication::setActiveWindow(widget);
        QCoreApplication::processEvents();
    }

    // A small PNG photo attachment.
    static BlobItem photoItem(const QString& identifier, const QColor& color = Qt::darkGreen) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        BlobItem photo;
        QBuffer buffer(&photo.data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        photo.identifier = identifier;
        photo.uniformTypeIdentifier = QStringLiteral("public.png");
        photo.purpose = BlobItem::Purpose::image;
        return photo;
    }

    // The rows as texts: "# header" or "identifier/style".
    static QStringList rowTexts(const TimelineViewController& controller) {
        QStringList texts;
        for (const TimelineItem& item : controller.model()->items()) {
            if (item.isHeader) {
                texts << QStringLiteral("# ") + item.title;
                continue;
            }
            static const char* styles[] = {"reminder", "single", "start", "end"};
            texts << item.context->custodyEvent.identifier + QLatin1Char('/') +
                         QLatin1String(styles[static_cast<int>(item.context->cellStyle)]);
        }
        return texts;
    }

    static int rowOf(const TimelineViewController& controller, const QString& identifier) {
        const auto& items = controller.model()->items();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row].context && items[row].context->custodyEvent.identifier == identifier) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }

    static CalendarDayStyle dayStyle(const TimelineViewController& controller, int row) {
        return static_cast<CalendarDayStyle>(
            controller.model()->index(row).data(TimelineRole::calendarDayStyle).toInt());
    }

    struct Preview {
        int row;
        QList<BlobItem> items;
        BlobItem clicked;
    };

    std::unique_ptr<foundation::UserDefaults> defaults;
    RecordingEditor editor;
    RecordingDesktop desktop;
    int beeps = 0;
    std::vector<QUrl> applicationLinks;
    UserLinkOpener linkOpener{
        {.desktop = &desktop,
         .openApplicationLink = [this](const QUrl& url) { applicationLinks.push_back(url); },
         .beep = [this] { ++beeps; }}};
    std::vector<Preview> previews;
    QStringList playedSounds;
    std::unique_ptr<QAbstractItemModelTester> tester;
};
