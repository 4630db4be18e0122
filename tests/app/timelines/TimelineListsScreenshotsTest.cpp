// The diary across a month boundary and the reminders with all five groups,
// in the light and the dark palette, left in <build>/test-output/timelines
// for a reviewer (also run under Xvfb).

#include "TimelineFixture.h"

#include "support/Screenshots.h"

#include <QDir>
#include <QLineEdit>

#include <iostream>

using berlintime::berlin;
using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

class TimelineListsScreenshots : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        Localization::useLanguage(u"en"_s);
        environment.setNow(berlin(2024, 4, 3, 12));
        dad = addPerson(u"Dad"_s, CustodyPersonType::caregiver, RecordAccessLevel::owned, 2);
        mum = addPerson(u"Mum"_s, CustodyPersonType::caregiver, RecordAccessLevel::owned, 9);
        mia = addPerson(u"Mia"_s, CustodyPersonType::child, RecordAccessLevel::owned, 4);
    }

    void add(const QString& identifier, CustodyEventStatus status, Date from, Date to,
             CustodyEventType type, const QString& title, const CustodyPerson& caregiver,
             const QString& notes = QString()) {
        CustodyEvent event = addEvent(identifier, status, from, to, type, title);
        event.caregiver = caregiver.identifier;
        event.beneficiaries = {mia.identifier};
        event.notes = notes;
        ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));
    }

    void shoot(TimelineViewController& controller, const QString& name) {
        controller.resize(420, 720);
        controller.show();
        controller.listView()->setFocus();
        if (controller.model()->rowCount() > 1) {
            controller.listView()->setCurrentIndex(controller.model()->index(1));
        }
        const QString folder = testscreenshots::outputFolder(u"timelines"_s);
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? testscreenshots::darkPalette() : light);
            QCoreApplication::processEvents();
            EXPECT_TRUE(controller.grab().save(
                QDir(folder).filePath(name + (dark ? u"-dark.png"_s : u"-light.png"_s))));
        }
        QApplication::setPalette(light);
    }

    CustodyPerson dad, mum, mia;
};

TEST_F(TimelineListsScreenshots, DiaryAcrossAMonthBoundary) {
    add(u"weekend"_s, CustodyEventStatus::actual, berlin(2024, 3, 29, 17), berlin(2024, 4, 1, 18),
        CustodyEventType::care, u"Easter weekend"_s, dad, u"Egg hunt in the garden"_s);
    add(u"call"_s, CustodyEventStatus::actual, berlin(2024, 4, 2, 19), berlin(2024, 4, 2, 19, 20),
        CustodyEventType::call, u"Good-night call"_s, mum);
    add(u"shoes"_s, CustodyEventStatus::actual, berlin(2024, 3, 27, 11), berlin(2024, 3, 27, 11),
        CustodyEventType::expense, u"Shoes"_s, mum);
    add(u"school"_s, CustodyEventStatus::canceled, berlin(2024, 3, 26, 8), berlin(2024, 3, 26, 15),
        CustodyEventType::care, u"School pick-up"_s, dad);
    add(u"memo"_s, CustodyEventStatus::actual, berlin(2024, 3, 26, 18), berlin(2024, 3, 26, 18),
        CustodyEventType::memo, u"Parents' evening"_s, mum);
    auto diary = make<DiaryViewController>();
    shoot(*diary, u"diary"_s);
    std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

TEST_F(TimelineListsScreenshots, RemindersWithAllFiveGroups) {
    add(u"overdue"_s, CustodyEventStatus::planned, berlin(2024, 4, 1, 9), berlin(2024, 4, 1, 10),
        CustodyEventType::care, u"Dentist"_s, mum);
    add(u"today"_s, CustodyEventStatus::planned, berlin(2024, 4, 3, 17), berlin(2024, 4, 5, 17),
        CustodyEventType::care, u"Weekend with Dad"_s, dad);
    add(u"week"_s, CustodyEventStatus::planned, berlin(2024, 4, 7, 18), berlin(2024, 4, 7, 18, 30),
        CustodyEventType::call, u"Video call"_s, mum);
    add(u"month"_s, CustodyEventStatus::planned, berlin(2024, 4, 20, 10), berlin(2024, 4, 20, 10),
        CustodyEventType::expense, u"Swimming course"_s, dad);
    add(u"later"_s, CustodyEventStatus::planned, berlin(2024, 7, 1, 9), berlin(2024, 7, 14, 18),
        CustodyEventType::care, u"Summer holidays"_s, mum);
    auto reminders = make<RemindersViewController>();
    shoot(*reminders, u"reminders"_s);
    std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

}  // namespace
