/*
 * Draws a flat button with a rounded, filled container, an optional tinted image, an optional
 * alternate image and a title. The container and the image tints fade between a normal and an
 * active colour set. Pressing toggles an on/off state. Dragging out while held toggles it back and
 * cancels the click. Releasing emits `action` and, for momentary buttons, toggles back. The
 * geometry is computed by the static `layout` and cached in `m_geometry`. It is recomputed
 * whenever the size, font, title, image or image position changes. Colour setters reapply
 * `updateColors` for the current state.
 */
#include "ui/FlatButton.h"

#include "platform/foundation/Log.h"
#include "core/NamedImages.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Length of every colour fade of the container and the two image layers.
constexpr int colorAnimationMilliseconds = 100;

}  // namespace

// The container is centred vertically with height min(bounds height, container height). Bounds
// 120×40 with a container height of 30 put it at y 5 with height 30. For `imageLeft` with a
// 60-wide title and an 18-wide icon, spacing is (120 − 78) / 3 = 14: the icon sits at x 14 and the
// title at 120 − 60 − 6 = 54. Any other position centres the title and leaves the icon frame as
// given.
FlatButton::Geometry FlatButton::layout(QSizeF bounds, double containerHeight, QSizeF titleSize,
                                        QRectF iconFrame, ImagePosition position) {
    const double width = bounds.width();
    const double height = bounds.height();
    const double tw = titleSize.width();
    const double th = titleSize.height();
    const double h = std::min(height, containerHeight);
    Geometry result;
    result.container = QRectF(0, (height - h) / 2, width, h);
    QRectF icon = iconFrame;
    QPointF titleOrigin;
    switch (position) {
        case ImagePosition::imageBelow:
        case ImagePosition::imageAbove:
            logError(QStringLiteral("Unsupported image position"),
                     QStringLiteral("positionTitleAndImage()"), "FlatButton", 203);
            titleOrigin = QPointF(0, 0);
            break;
        case ImagePosition::imageLeft: {
            const double spacing = (width - (tw + icon.width())) / 3;
            icon.moveTopLeft(QPointF(spacing, (height - icon.height()) / 2));
            titleOrigin = QPointF(width - tw - 6, (height - th) / 2);
            break;
        }
        case ImagePosition::imageRight: {
            const double spacing = (width - (tw + icon.width())) / 3;
            icon.moveTopLeft(QPointF(width - icon.width() - spacing, (height - icon.height()) / 2));
            titleOrigin = QPointF(2, (height - th) / 2);
            break;
        }
        default:
            titleOrigin = QPointF((width - tw) / 2, (height - th) / 2);
            break;
    }
    result.icon = icon;
    result.title = QRectF(titleOrigin, titleSize);
    return result;
}

FlatButton::FlatButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Each of the three colour layers gets its own animation owned by the button. Every
    // interpolated value triggers a repaint.
    for (AnimatedColor* layer : {&m_container, &m_icon, &m_alternateIcon}) {
        layer->animation = new QVariantAnimation(this);
        layer->animation->setDuration(colorAnimationMilliseconds);
        connect(layer->animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // Computing the geometry here means the first paint has frames to draw into.
    positionTitleAndImage();
}

QColor FlatButton::AnimatedColor::shown() const {
    // A running fade shows its interpolated colour. Otherwise the layer shows its target, or
    // transparent before any target was set.
    if (animation && animation->state() == QAbstractAnimation::Running) {
        return animation->currentValue().value<QColor>();
    }
    return target.value_or(Qt::transparent);
}

bool FlatButton::isAnimatingContainer() const {
    return m_container.animation->state() == QAbstractAnimation::Running;
}

void FlatButton::animate(AnimatedColor& layer, const QColor& target) {
    // An unchanged target returns early, so repeated `updateColors` calls do not restart a fade.
    if (layer.target && *layer.target == target) {
        return;
    }
    layer.animation->stop();
    // Starting from the colour currently shown lets an interrupted fade continue from where it
    // stands instead of jumping.
    layer.animation->setStartValue(layer.shown());
    layer.animation->setEndValue(target);
    layer.target = target;
    layer.animation->start();
}

void FlatButton::updateColors(bool active) {
    animate(m_container, active ? m_activeButtonColor : m_buttonColor);
    m_titleColor = active ? m_activeTextColor : m_textColor;
    if (m_alternateImage.isNull()) {
        animate(m_icon, active ? m_activeIconColor : m_iconColor);
    } else {
        animate(m_icon, active ? QColor(Qt::transparent) : m_iconColor);
        animate(m_alternateIcon, active ? m_activeIconColor : QColor(Qt::transparent));
    }
    update();
}

// Each generated setter stores the colour and reapplies colours for the current state, so changing
// an active colour while active shows at once.
#define FLAT_BUTTON_SETTER(setter, field, type)  \
    void FlatButton::setter(const type& value) { \
        field = value;                           \
        updateColors(m_state == 1);              \
    }
FLAT_BUTTON_SETTER(setButtonColor, m_buttonColor, QColor)
FLAT_BUTTON_SETTER(setActiveButtonColor, m_activeButtonColor, QColor)
FLAT_BUTTON_SETTER(setIconColor, m_iconColor, QColor)
FLAT_BUTTON_SETTER(setActiveIconColor, m_activeIconColor, QColor)
FLAT_BUTTON_SETTER(setTextColor, m_textColor, QColor)
FLAT_BUTTON_SETTER(setActiveTextColor, m_activeTextColor, QColor)
#undef FLAT_BUTTON_SETTER

void FlatButton::setMomentary(bool momentary) {
    m_momentary = momentary;
    updateColors(m_state == 1);
}

void FlatButton::setImage(const QImage& image) {
    m_image = image;
    positionTitleAndImage();
}

void FlatButton::setAlternateImage(const QImage& image) {
    m_alternateImage = image;
    positionTitleAndImage();
}

void FlatButton::setImagePosition(ImagePosition position) {
    m_imagePosition = position;
    positionTitleAndImage();
}

void FlatButton::setTitle(const QString& title) {
    setText(title);
    positionTitleAndImage();
}

void FlatButton::setActive(bool on) {
    const int wanted = on ? 1 : 0;
    // State 1 means active; setting the same state again does no recolouring.
    if (m_state == wanted) {
        return;
    }
    m_state = wanted;
    updateColors(m_state == 1);
}

void FlatButton::toggle() { setActive(m_state != 1); }

void FlatButton::positionTitleAndImage() {
    // The title is measured as a single line in the current font. The image uses its
    // device-independent size, and no image gives an empty icon frame.
    const QSizeF titleSize = QFontMetricsF(font()).size(Qt::TextSingleLine, text());
    const QRectF iconFrame =
        m_image.isNull() ? QRectF() : QRectF(QPointF(0, 0), m_image.deviceIndependentSize());
    m_geometry = layout(QSizeF(size()), m_containerHeight, titleSize, iconFrame, m_imagePosition);
    update();
}

QSize FlatButton::sizeHint() const {
    const QSizeF titleSize = QFontMetricsF(font()).size(Qt::TextSingleLine, text());
    const double iconWidth = m_image.isNull() ? 0 : m_image.deviceIndependentSize().width();
    // For example, a 50.3-wide title with a 16-wide image gives ceil(90.3) = 91 wide; the height
    // is the container height rounded up.
    return QSize(qCeil(titleSize.width() + iconWidth + 24), qCeil(m_containerHeight));
}

void FlatButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    positionTitleAndImage();
}

void FlatButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button answers no clicks: they reach what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        update();
    } else if (event->type() == QEvent::FontChange) {
        positionTitleAndImage();
    }
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alphaValue());
    const QRectF container = m_geometry.container;
    QPainterPath rounded;
    rounded.addRoundedRect(container, m_cornerRadius, m_cornerRadius);
    // Clipping to the rounded container keeps the image and title inside its corners.
    painter.setClipPath(rounded);
    if (m_container.target) {
        painter.fillPath(rounded, m_container.shown());
    }
    // Icon and title frames are inside the container.
    painter.translate(container.topLeft());
    // The alternate image is drawn after the main one, into the same frame.
    if (!m_image.isNull() && m_icon.target) {
        painter.drawImage(m_geometry.icon, tinted(m_image, m_icon.shown()));
    }
    if (!m_alternateImage.isNull() && m_alternateIcon.target) {
        painter.drawImage(m_geometry.icon, tinted(m_alternateImage, m_alternateIcon.shown()));
    }
    painter.setPen(m_titleColor);
    painter.drawText(m_geometry.title, Qt::AlignLeft | Qt::AlignTop, text());
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled()) {
        return;
    }
    // The press toggles at once, so the button shows its new state while held.
    m_mouseDown = true;
    m_pointerInside = true;
    toggle();
}

void FlatButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const bool inside = rect().contains(event->position().toPoint());
    // Only a crossing of the button's edge acts; moves within the same side are ignored.
    if (inside == m_pointerInside) {
        return;
    }
    m_pointerInside = inside;
    inside ? mouseEntered() : mouseExited();
}

void FlatButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    // The flag keeps a crossing already noted by a move event from being handled twice.
    if (m_pointerInside) {
        m_pointerInside = false;
        mouseExited();
    }
}

void FlatButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (!m_pointerInside) {
        m_pointerInside = true;
        mouseEntered();
    }
}

void FlatButton::mouseExited() {
    // Dragging out while held toggles back and clears the press. A later release then emits
    // nothing, and a re-entry does not toggle.
    if (m_mouseDown) {
        toggle();
        m_mouseDown = false;
    }
}

void FlatButton::mouseEntered() {
    // Toggles only while a press is still in progress.
    if (m_mouseDown) {
        toggle();
    }
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release after a cancelled press, or without a press, does nothing.
    if (!m_mouseDown) {
        return;
    }
    m_mouseDown = false;
    // A momentary button returns to its previous state on release, while a toggle button keeps the
    // new one; both emit `action`.
    if (m_momentary) {
        toggle();
    }
    emit action(this);
}
