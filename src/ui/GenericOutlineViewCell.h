#pragma once

// The cell of the four outline kinds: a text field, and where the kind has
// them an image view and a button. `configure` sets every value the cell
// shows, so a recycled cell never keeps an old row's title or image.

#include "ui/GenericOutlineItem.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class GenericOutlineViewCell;

// Implemented by outline controllers that fill what the base cell does not
// (buttons, their state, targets).
class OutlineViewCellDynamicConfigurator {
public:
    virtual ~OutlineViewCellDynamicConfigurator() = default;
    virtual void configureCell(GenericOutlineViewCell* cell, const GenericOutlineItem& item) = 0;
    // Whether a cell last configured for this item still shows what
    // configureCell would set (state, colours, targets); false when unsure.
    virtual bool cellShowsItem(const GenericOutlineViewCell& cell,
                               const GenericOutlineItem& item) const {
        (void)cell;
        (void)item;
        return false;
    }
};

class GenericOutlineViewCell : public QWidget {
    Q_OBJECT
public:
    // Which parts a cell kind shows.
    enum class Parts { node, imageAndText, option, button };
    explicit GenericOutlineViewCell(Parts parts, QWidget* parent = nullptr);

    QPointer<QLabel> textField;
    QPointer<QLabel> imageView;
    QPointer<QAbstractButton> genericButton;
    std::optional<QString> columnIdentifier;
    // Set by the view that made the cell: the kind it may be reused for.
    QString reuseIdentifier;

    virtual void configure(QObject* controller, const GenericOutlineItem& item);
    // Whether the cell, last configured for this very item, still shows all
    // that configure would set: a reload leaves such a cell alone.
    bool showsItem(QObject* controller, const GenericOutlineItem& item) const;

    // The image shown, empty when none.
    QImage shownImage() const { return m_image; }

private:
    QImage m_image;
    QString m_itemIdentifier;
};
