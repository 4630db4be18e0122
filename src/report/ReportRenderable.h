#pragma once

// The items of report cells: texts, image collections, person drawings (and
// calendar pages). An item can tell whether it is empty, measure itself for
// a width, draw itself at a point and split itself where a page ends. All
// drawing goes to the thread's current graphics context (text::
// currentGraphicsContext), which the report sets to its PDF page painter;
// without one, items log a line and measure as zero.
//
// Items are immutable and shared between the cells that a split makes; a
// report builds and uses its items on one thread.

#include <QPointF>
#include <QSizeF>

#include <memory>

enum class VerticalAlignment { top, center, bottom };

class ReportRenderable;
using ReportRenderablePointer = std::shared_ptr<const ReportRenderable>;

class ReportRenderable {
public:
    // What fits in the available size (head) and what continues on the next
    // page (tail). Both absent: nothing of the item can be placed there, and
    // the caller moves it on whole. A head always comes with a tail (which
    // may be an empty item).
    struct Split {
        ReportRenderablePointer head;
        ReportRenderablePointer tail;
        bool fits() const { return head != nullptr; }
    };

    virtual ~ReportRenderable() = default;

    virtual bool isEmpty() const = 0;
    // The size the item takes at the width; draws it with its top left
    // corner at the point when `draw` is true.
    virtual QSizeF render(QPointF at, qreal width, bool draw) const = 0;
    virtual Split split(QSizeF availableSize) const = 0;

    // The size at the width, without drawing.
    QSizeF size(qreal width) const { return render(QPointF(0, 0), width, false); }
};
