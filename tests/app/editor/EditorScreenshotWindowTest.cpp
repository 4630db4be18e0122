// Pictures of the editor for a reviewer, light and dark: a stored care
// event with a photo and a PDF document, and an event the other parent
// shares, in its read-only form. Under Xvfb they go to
// <build>/test-output/editor/.

#include "EditorWindowFixture.h"

#include "support/Screenshots.h"

#include "ui/InterfaceAppearance.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <iostream>

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

class EditorScreenshot : public EditorWindowTest {
protected:
    CustodyEvent sampleEvent() {
        CustodyEvent event = withPersons(newEvent(CustodyEventType::care));
        event.title = u"Weekend with Mum"_s;
        event.notes = u"Bring the swimming things; the school trip form is signed."_s;
        event.urlString = u"https://example.org/school-trip"_s;
        event.bestInterestTags = {allBestInterestTags().front()};
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(QColor(0x4A, 0x90, 0xD9));
        QPainter paint(&photo);
        paint.fillRect(40, 200, 400, 80, QColor(0x2E, 0x8B, 0x57));
        paint.setBrush(QColor(0xF5, 0xC5, 0x18));
        paint.drawEllipse(360, 30, 80, 80);
        paint.end();
        QByteArray jpeg;
        QBuffer jpegBuffer(&jpeg);
        jpegBuffer.open(QIODevice::WriteOnly);
        photo.save(&jpegBuffer, "JPEG");
        QByteArray pdf;
        QBuffer pdfBuffer(&pdf);
        pdfBuffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pdfBuffer);
        writer.setTitle(u"School trip form"_s);
        QPainter page(&writer);
        page.setFont(QFont(u"Sans"_s, 28));
        page.drawText(400, 800, u"School trip form"_s);
        page.end();
        event.blobContainer->items = {
            BlobItem{BlobItem::newIdentifier(), pdf, u"com.adobe.pdf"_s,
                     BlobItem::Purpose::document, u"School trip form"_s},
            BlobItem{
                BlobItem::newIdentifier(), jpeg, u"public.jpeg"_s, BlobItem::Purpose::image, {}}};
        return event;
    }

    void save(CustodyEventViewController* editor, const QString& name) {
        const QString folder = testscreenshots::outputFolder(u"editor"_s);
        QWidget* window = editor->window();
        // Tall enough for every row, attachments included.
        window->resize(window->width(), 1560);
        settle();
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(name)));
    }
};

TEST_F(EditorScreenshot, StoredAndSharedEventsLightAndDark) {
    const CustodyEvent owned = stored(sampleEvent());
    CustodyEvent shared = sampleEvent();
    shared.identifier = CustodyEvent::newIdentifier();
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    shared.sharingUserName = u"other"_s;
    shared.status = CustodyEventStatus::actual;
    shared.deviationReason = CustodyDeviationReason::disagreement;
    shared.alignRelatedProperties();

    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testscreenshots::darkPalette() : original);
        syncAppearanceWithPalette(QApplication::palette());
        for (const bool isShared : {false, true}) {
            CustodyEventViewController* editor = present(isShared ? shared : owned);
            ASSERT_NE(editor, nullptr);
            save(editor,
                 QStringLiteral("editor-%1-%2.png")
                     .arg(isShared ? u"shared"_s : u"stored"_s, dark ? u"dark"_s : u"light"_s));
            editor->closeProgrammatically();
            settle();
        }
    }
    QApplication::setPalette(original);
    syncAppearanceWithPalette(original);
    std::cout << "Screenshot (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

}  // namespace
}  // namespace editorfixture
