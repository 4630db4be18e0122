#pragma once

// The row of one attachment of an event (a photo or a PDF document), shown as
// a preview. A click on the preview opens a menu with Open, Copy, Export…
// and, on a row that may be edited, Remove. Copy puts the attachment onto the
// clipboard, Export… writes it to a file chosen in a save dialog, and Open
// and Remove are requests to the controller.

#include "core/BlobItem.h"
#include "ui/GenericTableViewCell.h"
#include "ui/WeakInterface.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>

class DynamicMenuImageView;

// Supplies the menu an image view pops up on a press.
class DynamicMenuSource {
public:
    virtual ~DynamicMenuSource() = default;
    // A new menu for the press on the view (the caller owns it), or null.
    virtual QMenu* dynamicMenu(DynamicMenuImageView* view) = 0;
};

// An image that pops up its source's menu on a press, with the pointing hand
// over it; it never starts a drag or a selection.
class DynamicMenuImageView : public QLabel {
    Q_OBJECT
public:
    explicit DynamicMenuImageView(QWidget* parent = nullptr);

    void setMenuSource(DynamicMenuSource* source) { m_menuSource.reset(source); }
    DynamicMenuSource* menuSource() const { return m_menuSource.get(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void popUp(const QPoint& globalPosition);
    WeakInterface<DynamicMenuSource> m_menuSource;
};

class BlobItemTableViewCell;

class BlobItemTableViewCellDelegate {
public:
    virtual ~BlobItemTableViewCellDelegate() = default;
    virtual void blobItemTableViewCellCommitOpen(BlobItemTableViewCell* cell,
                                                 const BlobItem& item) = 0;
    virtual void blobItemTableViewCellCommitRemove(BlobItemTableViewCell* cell,
                                                   const BlobItem& item) = 0;
};

class BlobItemTableViewCell : public GenericTableViewCell, public DynamicMenuSource {
    Q_OBJECT
public:
    explicit BlobItemTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    void configurePreviewImage();
    QMenu* dynamicMenu(DynamicMenuImageView* view) override;

    void handleOpenItem();
    void handleCopyItemToClipboard();
    // Opens the save dialog over the row's window; the attachment as it is
    // now is the one written.
    void handleExportItemToFile();
    void handleRemoveItem();

    // Writes the attachment's data to the path in one step: an existing file
    // is replaced only once the new contents are complete, and is kept when
    // the write fails. False, with the reason, on failure.
    static bool writeItem(const BlobItem& item, const QString& path, QString* reason = nullptr);

    DynamicMenuImageView* previewImageView;
    std::optional<BlobItem> blobItem;
    std::optional<bool> isEnabled;
    qreal prefferedPreviewImageWidth = 60;
    BlobItemTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    // Writes the chosen file and tells the user when that fails.
    void exportItem(const BlobItem& item, const QString& path);
    WeakInterface<BlobItemTableViewCellDelegate> m_delegate;
};
