#pragma once

// The one window that previews attachments: a PDF document in a PDF view, a
// picture in an image view. It serves one controller at a time, which hands
// it the files to show through PreviewPanelDataSource; the arrow keys page
// through the controller's items and Space or Esc closes the panel. When the
// panel closes, or another controller takes it over, the previous data
// source is told that its control ended (it then removes its files).
//
// Preview files are written with writePreviewFile: one sub-folder of
// "PreviewControllerItems" per attachment identifier, so two attachments of
// the same title never share a file; the file keeps the title as its name,
// cut to what a file system allows.

#include "core/BlobItem.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class PreviewPanel;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedWidget;

class PreviewPanelDataSource {
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual int numberOfPreviewItems(PreviewPanel* panel) = 0;
    // The file of the item at the index; an empty URL when it has none.
    virtual QUrl previewItemURL(PreviewPanel* panel, int index) = 0;
    // The panel no longer shows this source's items.
    virtual void endPreviewPanelControl(PreviewPanel* panel) = 0;
};

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class ShownKind { none, image, pdf };

    ~PreviewPanel() override;

    // The panel, made on first use.
    static PreviewPanel* sharedPanel();
    // The panel when it exists and the controller drives it; never makes one.
    static PreviewPanel* sharedPanelControlledBy(const QObject* controller);

    // Makes the object the panel's controller without items to page through
    // (an earlier data source's control ends).
    void setController(QObject* controller);
    QObject* controller() const { return m_controller; }

    // Makes the controller, with its data source, the one the panel serves
    // and shows its item at the index; an earlier controller's control ends.
    // The data source lives as long as the controller.
    void beginControl(QObject* controller, PreviewPanelDataSource* dataSource, int index);
    // Ends the current controller's control without closing the window.
    void endControl();

    int currentItemIndex() const { return m_currentIndex; }
    // Shows the item at the index (ignored outside the items).
    void setCurrentItemIndex(int index);
    // Asks the data source again for the current item.
    void reloadData();
    // Shows the window in front, with the keyboard focus.
    void present();

    // Shows one attachment without a data source; false when it has nothing
    // to show.
    bool showItem(const BlobItem& item);

    ShownKind shownKind() const { return m_shownKind; }
    // The file shown, empty for none.
    QUrl shownURL() const { return m_shownURL; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PreviewPanel();
    void showFile(const QUrl& url, const QString& title);
    void showNothing();

    QPointer<QObject> m_controller;
    PreviewPanelDataSource* m_dataSource = nullptr;
    int m_currentIndex = -1;
    ShownKind m_shownKind = ShownKind::none;
    QUrl m_shownURL;
    QStackedWidget* m_stack;
    QLabel* m_imageView;
    QLabel* m_emptyView;
    QPdfView* m_pdfView;
    QPdfDocument* m_pdfDocument;
};

// The name cut to at most `maxBytes` bytes of UTF-8 on a character boundary,
// keeping its extension (the part after the last "."), so that a long title
// still makes a file name the file system takes.
QString fileNameFittingBytes(const QString& name, int maxBytes = 255);

// Writes the attachment for a preview into its own sub-folder of
// "PreviewControllerItems" (named after its identifier, or a digest of it
// when the identifier is no usable folder name), under its default file name
// cut to 255 bytes; the file's URL, or none when it cannot be written.
std::optional<QUrl> writePreviewFile(const BlobItem& item);
// Removes every preview file and folder.
void removePreviewFiles();
