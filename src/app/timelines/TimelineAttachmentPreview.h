#pragma once

// The preview of a timeline row's attachments in the toolkit's one preview
// panel. The list controller owns one and hands it the clicks its rows'
// delegate offers: a click on a thumbnail counts only in a row (below the
// first) that is selected while the list has the focus in the active window.
// The first click opens the panel on that attachment; a click on another
// row's thumbnail shows that row's attachments; a click on the attachment
// the panel shows changes nothing; another attachment of the same row moves
// the panel to the first attachment with its identifier.
//
// The panel pages through the row's attachments, each written as its own
// preview file (one folder per attachment under "PreviewControllerItems").
// When the panel closes or another window takes it over, the attachments
// are forgotten and every preview file is removed.

#include "core/BlobItem.h"
#include "ui/PreviewPanel.h"

#include <QList>
#include <QObject>

#include <optional>

class TimelineAttachmentPreview : public QObject, public PreviewPanelDataSource {
    Q_OBJECT
public:
    explicit TimelineAttachmentPreview(QObject* parent = nullptr);
    ~TimelineAttachmentPreview() override;

    // Whether a click on a thumbnail of the row is taken: the row must be at
    // least 1 (else "No rowIndex" is logged), selected and emphasized.
    bool shouldAcceptItemClick(int row, bool rowIsSelectedAndEmphasized) const;
    // A taken click: `rowItems` are the row's attachments in the order of
    // its thumbnails.
    void didClickItem(const QList<BlobItem>& rowItems, const BlobItem& clicked);

    // The panel's controller operations.
    bool acceptsPreviewPanelControl() const;
    void beginPreviewPanelControl(PreviewPanel* panel);

    // PreviewPanelDataSource.
    int numberOfPreviewItems(PreviewPanel* panel) override;
    QUrl previewItemURL(PreviewPanel* panel, int index) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;

    // Whether the shared panel shows this preview's attachments.
    bool isPanelOpen() const;
    const QList<BlobItem>& previewBlobItems() const { return m_previewBlobItems; }
    const std::optional<BlobItem>& lastTappedBlobItem() const { return m_lastTappedBlobItem; }

private:
    std::optional<int> indexOf(const BlobItem& item) const;

    QList<BlobItem> m_previewBlobItems;
    std::optional<BlobItem> m_lastTappedBlobItem;
};
