// The family window (portraits and tinted placeholders with initials), the
// person sheet and the device event viewer, left in
// <build>/test-output/timelines for a reviewer (also run under Xvfb).

#include "support/PeopleFixture.h"

#include "app/people/CustodyPersonViewController.h"
#include "app/deviceevent/DeviceEventViewController.h"
#include "app/people/FamilyViewController.h"
#include "app/people/PersonPhoto.h"

#include "core/BerlinTime.h"

#include "support/Screenshots.h"

#include <QDir>
#include <QPainter>

#include <iostream>

namespace {

using berlintime::berlin;

QImage portrait(const QColor& background, const QColor& face) {
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(face);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(70, 40, 100, 110));
    painter.drawEllipse(QRectF(30, 160, 180, 160));
    return image;
}

void save(QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    const QString folder = testscreenshots::outputFolder(QStringLiteral("timelines"));
    EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(name)));
}

class TimelinesScreenshots : public PeopleFixture {};

TEST_F(TimelinesScreenshots, FamilySheetAndViewer) {
    CustodyPerson alex = CustodyPerson::initNew(CustodyPersonType::caregiver);
    alex.nick = QStringLiteral("Alex");
    alex.name = QStringLiteral("Alex Winter");
    alex.blobContainer.items = {
        *portraitPhotoItem(portrait(QColor(0x9C, 0xC5, 0xE8), QColor(0x5A, 0x3E, 0x2B)), 2.0)};
    ASSERT_TRUE(store().updateOrInsertPerson(alex, std::nullopt, false));
    addPerson(QStringLiteral("Bo"), CustodyPersonType::caregiver, RecordAccessLevel::owned, 11);
    addPerson(QStringLiteral("Mia"), CustodyPersonType::child, RecordAccessLevel::owned, 4);
    addPerson(QStringLiteral("Leo"), CustodyPersonType::child, RecordAccessLevel::sharedReadOnly,
              8);

    FamilyViewController* family = FamilyViewController::beginPresentingInWindow();
    ASSERT_NE(family, nullptr);
    family->window()->resize(380, 560);
    save(family->window(), QStringLiteral("family.png"));

    family->navigateToPersonViewController(*stored(alex.identifier), false);
    ASSERT_NE(family->personSheet(), nullptr);
    family->personSheet()->adjustSize();
    save(family->personSheet(), QStringLiteral("person-sheet.png"));
    family->addButton(CustodyPersonType::child);
    family->personSheet()->closeSheet();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    DeviceEvent event;
    event.calendarItemExternalIdentifier = QStringLiteral("dentist");
    event.title = QStringLiteral("Dentist appointment");
    event.notes = QStringLiteral("Bring the insurance card.\nThird floor, room 12.");
    event.url = QUrl(QStringLiteral("https://dentist.example.org/appointments/4711"));
    event.dateInterval = foundation::DateInterval(berlin(2026, 3, 12, 15), berlin(2026, 3, 12, 16));
    DeviceEvent second = event;
    second.calendarItemExternalIdentifier = QStringLiteral("holiday");
    second.title = QStringLiteral("Unity Day");
    second.notes.clear();
    second.url.reset();
    second.isAllDay = true;
    second.dateInterval = foundation::DateInterval(berlin(2026, 10, 3, 0), berlin(2026, 10, 4, 0));
    DeviceEventViewerServices services;
    services.refreshedDeviceEvent = [](const DeviceEvent& shown) { return shown; };
    ASSERT_TRUE(
        DeviceEventViewController::beginPresentingInWindow(event, family->window(), services));
    ASSERT_TRUE(
        DeviceEventViewController::beginPresentingInWindow(second, family->window(), services));
    const QList<DeviceEventViewController*> viewers =
        DeviceEventViewController::openViewerControllers();
    ASSERT_EQ(viewers.size(), 2);
    save(viewers[0]->window(), QStringLiteral("device-event-viewer.png"));
    save(viewers[1]->window(), QStringLiteral("device-event-viewer-whole-day.png"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The second viewer opens beside the first.
        EXPECT_EQ(std::abs(viewers[1]->window()->x() - viewers[0]->window()->x()), 400);
    }
    std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

}  // namespace
