#pragma once

// The application's own push button: a rounded, coloured container, a
// monochrome icon drawn in a chosen colour (with an optional alternate icon
// for the pressed state) and a title. A press shows the active colours; the
// release returns to the normal ones (momentary) or keeps them (toggle) and
// sends the action when it ends inside the button. Leaving the button while
// pressed restores the state and cancels the click; coming back does not
// re-arm it. A disabled button is drawn at half opacity and lets clicks
// through to what lies under it.

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QVariantAnimation>

#include <optional>

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ImagePosition {
        noImage,
        imageOnly,
        imageLeft,
        imageRight,
        imageBelow,
        imageAbove,
        imageOverlaps,
        imageLeading,
        imageTrailing,
    };

    // Where the container, the icon and the title go in a button of the given
    // size.
    struct Geometry {
        QRectF container;
        QRectF icon;   // inside the container
        QRectF title;  // inside the container
    };
    // Logs "Unsupported image position" for images above or below the title,
    // which are then laid out with the title at the origin.
    static Geometry layout(QSizeF bounds, double containerHeight, QSizeF titleSize,
                           QRectF iconFrame, ImagePosition position);

    explicit FlatButton(QWidget* parent = nullptr);

    bool momentary() const { return m_momentary; }
    void setMomentary(bool momentary);
    QColor buttonColor() const { return m_buttonColor; }
    void setButtonColor(const QColor& color);
    QColor activeButtonColor() const { return m_activeButtonColor; }
    void setActiveButtonColor(const QColor& color);
    QColor iconColor() const { return m_iconColor; }
    void setIconColor(const QColor& color);
    QColor activeIconColor() const { return m_activeIconColor; }
    void setActiveIconColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor activeTextColor() const { return m_activeTextColor; }
    void setActiveTextColor(const QColor& color);

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    void setAlternateImage(const QImage& image);
    QImage alternateImage() const { return m_alternateImage; }
    void setImagePosition(ImagePosition position);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setTitle(const QString& title);
    QString title() const { return text(); }

    // On (1) or off (0).
    int state() const { return m_state; }
    // Sets the state to on or off and shows its colours; nothing when it
    // already is.
    void setActive(bool on);

    // What the button shows now (the colours an animation moves towards);
    // absent until the first colours are applied.
    std::optional<QColor> containerColor() const { return m_container.target; }
    std::optional<QColor> iconLayerColor() const { return m_icon.target; }
    std::optional<QColor> alternateIconLayerColor() const { return m_alternateIcon.target; }
    QColor titleColor() const { return m_titleColor; }
    bool isAnimatingContainer() const;
    double alphaValue() const { return isEnabled() ? 1.0 : 0.5; }
    Geometry geometryForBounds() const { return m_geometry; }

    QSize sizeHint() const override;

signals:
    // The click ended inside the button.
    void action(FlatButton* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    // A colour that moves to its target over 0.1 s.
    struct AnimatedColor {
        std::optional<QColor> target;
        QVariantAnimation* animation = nullptr;
        QColor shown() const;
    };
    void animate(AnimatedColor& layer, const QColor& target);
    void updateColors(bool active);
    void positionTitleAndImage();
    void toggle();
    void mouseExited();
    void mouseEntered();

    bool m_mouseDown = false;
    bool m_pointerInside = false;
    double m_cornerRadius = 8.0;
    double m_containerHeight = 26.0;
    bool m_momentary = true;
    QColor m_buttonColor = Qt::white;
    QColor m_activeButtonColor = Qt::white;
    QColor m_iconColor = Qt::gray;
    QColor m_activeIconColor = Qt::black;
    QColor m_textColor = Qt::gray;
    QColor m_activeTextColor = Qt::gray;
    QColor m_titleColor = Qt::gray;
    QImage m_image;
    QImage m_alternateImage;
    ImagePosition m_imagePosition = ImagePosition::noImage;
    int m_state = 0;
    AnimatedColor m_container;
    AnimatedColor m_icon;
    AnimatedColor m_alternateIcon;
    Geometry m_geometry;
};
