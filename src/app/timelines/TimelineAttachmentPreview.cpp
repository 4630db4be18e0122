#include "app/timelines/TimelineAttachmentPreview.h"

#include "platform/foundation/Log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "TimelineViewController";

}  // namespace

TimelineAttachmentPreview::TimelineAttachmentPreview(QObject* parent) : QObject(parent) {}

TimelineAttachmentPreview::~TimelineAttachmentPreview() {
    if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this)) {
        // The panel tells this data source that its control ended, which
        // removes the files; afterwards it shows nothing.
        panel->endControl();
        panel->hide();
    }
}

bool TimelineAttachmentPreview::shouldAcceptItemClick(int row,
                                                      bool rowIsSelectedAndEmphasized) const {
    if (row < 1) {
        LOG_ERROR_IN(kFile, u"No rowIndex"_s, u"timelineTableViewCell(_:shouldAcceptItemClick:)"_s);
        return false;
    }
    return rowIsSelectedAndEmphasized;
}

std::optional<int> TimelineAttachmentPreview::indexOf(const BlobItem& item) const {
    for (qsizetype i = 0; i < m_previewBlobItems.size(); ++i) {
        if (m_previewBlobItems[i].identifier == item.identifier) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

bool TimelineAttachmentPreview::isPanelOpen() const {
    return PreviewPanel::sharedPanelControlledBy(this) != nullptr;
}

void TimelineAttachmentPreview::didClickItem(const QList<BlobItem>& rowItems,
                                             const BlobItem& clicked) {
    const QString function = u"timelineTableViewCell(_:didClickItem:)"_s;
    if (rowItems.isEmpty()) {
        LOG_ERROR_IN(kFile, u"No blobItems"_s, function);
        return;
    }
    PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(this);
    if (!panel) {
        panel = PreviewPanel::sharedPanel();
        if (!panel) {
            LOG_ERROR_IN(kFile, u"No QLPreviewPanel"_s, function);
            return;
        }
        m_previewBlobItems = rowItems;
        m_lastTappedBlobItem = clicked;
        if (acceptsPreviewPanelControl()) {
            beginPreviewPanelControl(panel);
        }
        panel->present();
        return;
    }
    if (rowItems != m_previewBlobItems) {
        // Another row: its attachments, on the one clicked.
        m_previewBlobItems = rowItems;
        m_lastTappedBlobItem = clicked;
        const std::optional<int> index = indexOf(clicked);
        if (!index) {
            LOG_ERROR_IN(kFile, u"No previewItemIndex"_s, function);
            panel->reloadData();
            return;
        }
        panel->setCurrentItemIndex(*index);
        return;
    }
    const std::optional<int> index = indexOf(clicked);
    // Compared with what the panel shows now: paging with the arrow keys
    // moves it away from the attachment clicked last.
    if (m_lastTappedBlobItem && clicked == *m_lastTappedBlobItem && index &&
        panel->currentItemIndex() == *index) {
        return;
    }
    m_lastTappedBlobItem = clicked;
    if (!index) {
        LOG_ERROR_IN(kFile, u"No previewItemIndex"_s, function);
        return;
    }
    panel->setCurrentItemIndex(*index);
}

bool TimelineAttachmentPreview::acceptsPreviewPanelControl() const {
    return !m_previewBlobItems.isEmpty() && m_lastTappedBlobItem.has_value();
}

void TimelineAttachmentPreview::beginPreviewPanelControl(PreviewPanel* panel) {
    const QString function = u"beginPreviewPanelControl(_:)"_s;
    if (!m_lastTappedBlobItem) {
        LOG_ERROR_IN(kFile, u"No lastTappedBlobItem"_s, function);
        panel->beginControl(this, this, -1);
        return;
    }
    const std::optional<int> index = indexOf(*m_lastTappedBlobItem);
    if (!index) {
        LOG_ERROR_IN(kFile, u"No previewItemIndex"_s, function);
        panel->beginControl(this, this, -1);
        return;
    }
    panel->beginControl(this, this, *index);
}

int TimelineAttachmentPreview::numberOfPreviewItems(PreviewPanel*) {
    return static_cast<int>(m_previewBlobItems.size());
}

QUrl TimelineAttachmentPreview::previewItemURL(PreviewPanel*, int index) {
    const QString function = u"previewPanel(_:previewItemAt:)"_s;
    if (index < 0 || index >= m_previewBlobItems.size()) {
        LOG_ERROR_IN(kFile, u"No blobItem"_s, function);
        return {};
    }
    // One file per attachment, written again on every request.
    const std::optional<QUrl> url = writePreviewFile(m_previewBlobItems[index]);
    if (!url) {
        LOG_ERROR_IN(kFile, u"Unable to save file"_s, function);
        return {};
    }
    return *url;
}

void TimelineAttachmentPreview::endPreviewPanelControl(PreviewPanel*) {
    m_lastTappedBlobItem.reset();
    m_previewBlobItems.clear();
    removePreviewFiles();
}
