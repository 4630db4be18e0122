#pragma once

// Paints the rows of the diary and the reminders: a plain header look for
// header rows (TimelineRole::isHeader, the text as Qt::DisplayRole) and the
// timeline row presentation for timeline rows (TimelineRole::rowContext,
// TimelineRole::calendarDayStyle).
//
// The model holds events without attachments. For a row it paints, the
// delegate reads the event with its attachments through the host, once per
// change token of the host; a row whose event is no longer stored logs
// "No custodyEvent" and stays empty. Thumbnails are decoded once and kept by
// attachment identifier in a bounded cache; both caches are dropped when the
// host's change token changes. Attachments whose thumbnail does not decode
// are left out of the strip.
//
// Clicks: a press on a thumbnail or on the link is offered to the host
// (shouldAccept…); only when the host takes it is it passed on (didClick…)
// and kept from the view. Otherwise the press selects the row as usual. An
// item view hands its delegate no presses (only releases, once the press
// has selected the row), so the delegate watches the presses on the view it
// paints for (or the one given to attachToView).
//
// Row heights: a list asks for every row's height each time it lays its rows
// out, so sizeHint answers without laying the row out: the height the row
// was last painted with at that width (kept across changes of the host's
// token), or an estimate from the event as the model holds it. When the
// painted row turns out taller or shorter (thumbnails, wrapped texts), the
// delegate reports sizeHintChanged.

#include "app/timelines/TimelineRowPresentation.h"
#include "app/timelines/TimelineRows.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;

class TimelineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;

    // The host outlives the delegate (the list controller owns both).
    explicit TimelineRowDelegate(TimelineRowHost* host, QObject* parent = nullptr);

    // Watches the presses on the view's rows (done by the first paint too).
    void attachToView(QAbstractItemView* view) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // What the row shows, as painted: none for header rows, rows without a
    // context and rows whose event is gone.
    std::optional<TimelineRowPresentation> presentation(const QModelIndex& index,
                                                        bool emphasized) const;

    // The attachments of the row whose thumbnails decode, in the order of
    // its strip, with their data (the keyboard's way to the preview); empty
    // for header rows and rows whose event is gone.
    QList<BlobItem> previewItems(const QModelIndex& index) const;

    // Where the parts of a timeline row go in the row's rectangle (relative
    // to its top left corner), as painted; none for header rows and rows
    // whose event is gone.
    std::optional<TimelineRowLayout> rowLayout(const QRect& rowRect, const QModelIndex& index,
                                               const QFont& font) const;

    // The part of a timeline row under a point of the view (the row's
    // rectangle given in view coordinates).
    struct Hit {
        enum class Part { none, thumbnail, url };
        Part part = Part::none;
        // The attachment under the point, with the row's attachments in the
        // order of the strip.
        std::optional<BlobItem> item;
        QList<BlobItem> rowItems;
        QString urlText;
    };
    Hit hitTest(const QRect& rowRect, const QModelIndex& index, const QPoint& point,
                const QFont& font) const;

    // The colour of a token in the palette (light or dark by the palette's
    // window colour).
    static QColor resolvedColor(const TimelineColor& color, const QPalette& palette);

    // Drops the read events and the thumbnails.
    void clearCaches() const;
    int cachedThumbnailCount() const { return m_thumbnails.count(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Offers a press at the point of the row; true when the host took it.
    bool offerPress(int row, const Hit& hit);

    struct RowEntry {
        std::optional<CustodyEvent> event;
    };
    struct RowData {
        TimelineRowPresentation presentation;
        QList<BlobItem> thumbnailItems;
        QList<QImage> thumbnails;
        TimelineRowLayout layout;
    };

    void syncWithHost() const;
    // The stored event with attachments, read through the host once per token.
    const RowEntry* rowEntry(const QString& identifier) const;
    std::optional<QImage> thumbnail(const BlobItem& item) const;
    std::optional<RowData> rowData(const QModelIndex& index, int width, const QFont& font,
                                   bool emphasized) const;
    static int rowWidth(const QStyleOptionViewItem& option);
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const RowData& data) const;
    // The height sizeHint answers for the row at that width and font.
    int hintedHeight(const TimelineRowContext& context, int width, const QFont& font) const;
    void noteHeight(const TimelineRowContext& context, const QModelIndex& index, int width,
                    const QFont& font, int height) const;

    TimelineRowHost* m_host;
    mutable QString m_token;
    mutable bool m_hasToken = false;
    mutable QCache<QString, RowEntry> m_rows;
    mutable QCache<QString, QImage> m_thumbnails;
    mutable QCache<QString, RowData> m_layouts;
    mutable QSet<QString> m_undecodable;
    // The heights rows were painted with, by event, cell style and width, for
    // the font of the estimate; a row painted with another height than
    // sizeHint gave asks the view to lay the rows out again.
    struct PaintedKey {
        QString identifier;
        TimelineCellStyle cellStyle;
        int width;
        bool operator==(const PaintedKey&) const = default;
        friend size_t qHash(const PaintedKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.identifier, static_cast<int>(key.cellStyle), key.width);
        }
    };
    static constexpr qsizetype maximumPaintedHeights = 200000;
    mutable QHash<PaintedKey, int> m_paintedHeights;
    mutable std::optional<TimelineRowHeightEstimate> m_estimate;
    mutable QFont m_estimateFont;
    mutable QPointer<QWidget> m_watchedViewport;
};
