#pragma once

// A one-row strip of item views (the attachment previews of a timeline row)
// that scrolls sideways inside a table row. Items sit left to right with a
// fixed gap; a click on an item goes to the delegate, every other click to
// the widgets around; horizontal scroll gestures scroll the strip and
// vertical ones the table around it.

#include "ui/WeakInterface.h"

#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class HorizontalBrowserItem {
public:
    // The item owns its view; the view's width is the item's width.
    HorizontalBrowserItem(QString identifier, QVariant context, std::shared_ptr<QWidget> view)
        : identifier(std::move(identifier)), context(std::move(context)), view(std::move(view)) {}
    HorizontalBrowserItem() = delete;

    const QString identifier;
    const QVariant context;
    const std::shared_ptr<QWidget> view;
};

using HorizontalBrowserItemPtr = std::shared_ptr<HorizontalBrowserItem>;

class HorizontalBrowserView;

class HorizontalBrowserViewDelegate {
public:
    virtual ~HorizontalBrowserViewDelegate() = default;
    virtual bool horizontalBrowserView(HorizontalBrowserView* view,
                                       const HorizontalBrowserItem& shouldAcceptItemClick) = 0;
    virtual void horizontalBrowserViewDidClickItem(HorizontalBrowserView* view,
                                                   const HorizontalBrowserItem& item) = 0;
};

// The strip's scroll area: decides per gesture whether it is the strip's own
// (mostly horizontal) and passes the others on to the widgets around.
class HorizontalBrowserScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalBrowserScrollView(QWidget* parent = nullptr);
    bool currentScrollMatches = false;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class HorizontalBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalBrowserView(QWidget* parent = nullptr);
    ~HorizontalBrowserView() override;

    double horizontalPadding = 4;
    const std::vector<HorizontalBrowserItemPtr>& contentArray() const { return m_items; }
    void setContentArray(std::vector<HorizontalBrowserItemPtr> items);
    HorizontalBrowserScrollView* scrollView() const { return m_scrollView; }
    HorizontalBrowserViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(HorizontalBrowserViewDelegate* delegate) { m_delegate.reset(delegate); }

    // Sizes the scroll document to the items.
    virtual void setTotalWidthOfDocumentContent();
    // The item's frame in document coordinates; the zero rectangle for an
    // index past the items.
    virtual QRectF frameForItem(qsizetype index) const;
    // The item under a point in document coordinates.
    virtual std::optional<qsizetype> indexOfItem(QPointF point) const;
    // Places every item in the document; runs on every resize.
    void layoutItems();
    // A click at a point of this view; false when the click was not taken
    // and belongs to the widgets around.
    bool handleClick(QPoint point);
    // Shows the pointing hand while the enclosing cell is highlighted.
    void resetCursorRects();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void detachItemViews();
    void followEnclosingCell();

    std::vector<HorizontalBrowserItemPtr> m_items;
    QPointer<HorizontalBrowserScrollView> m_scrollView;
    WeakInterface<HorizontalBrowserViewDelegate> m_delegate;
};
