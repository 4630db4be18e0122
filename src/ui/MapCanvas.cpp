#include "ui/MapCanvas.h"

#include "core/CustodyLocation.h"
#include "core/Localization.h"

#include "platform/maps/WebMercator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace mercator = maps::mercator;

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);
    updateAccessibleName();
}

MapCanvas::~MapCanvas() = default;

void MapCanvas::setTileLoader(maps::TileLoader* loader) {
    if (m_loader) {
        m_loader->disconnect(this);
    }
    m_loader = loader;
    if (m_loader) {
        connect(m_loader, &maps::TileLoader::tileLoaded, this, qOverload<>(&QWidget::update));
    }
    update();
}

void MapCanvas::setRegion(LocationCoordinate2D centre, double longitudinalMetres) {
    if (!centre.isValid()) {
        return;
    }
    centre.latitude =
        std::clamp(centre.latitude, -mercator::maximumLatitude, mercator::maximumLatitude);
    const double span = std::isfinite(longitudinalMetres)
                            ? std::clamp(longitudinalMetres, minimumSpan, maximumSpan)
                            : m_span;
    if (centre == m_centre && span == m_span) {
        return;
    }
    m_centre = centre;
    m_span = span;
    update();
    emit regionChanged();
}

double MapCanvas::zoom() const {
    return mercator::zoomForSpan(m_centre.latitude, m_span, std::max(1, width()));
}

double MapCanvas::visibleWidthMetres() const {
    return mercator::metresPerPixel(m_centre.latitude, zoom()) * std::max(1, width());
}

QPointF MapCanvas::worldCentre() const { return mercator::project(m_centre, zoom()); }

LocationCoordinate2D MapCanvas::coordinateAt(QPointF point) const {
    const QPointF world = worldCentre() + point - QPointF(width() / 2.0, height() / 2.0);
    return mercator::unproject(world, zoom());
}

QPointF MapCanvas::pointOf(LocationCoordinate2D coordinate) const {
    const double z = zoom();
    QPointF world = mercator::project(coordinate, z);
    const QPointF centre = worldCentre();
    // The copy of the world nearest the centre.
    const double size = mercator::worldSize(z);
    while (world.x() - centre.x() > size / 2) world.rx() -= size;
    while (centre.x() - world.x() > size / 2) world.rx() += size;
    return world - centre + QPointF(width() / 2.0, height() / 2.0);
}

void MapCanvas::setMarker(const std::optional<Marker>& marker) {
    if (marker == m_marker) {
        return;
    }
    m_marker = marker;
    updateAccessibleName();
    update();
}

void MapCanvas::setKnownPlaces(std::vector<LocationCoordinate2D> places) {
    m_knownPlaces = std::move(places);
    update();
}

void MapCanvas::updateAccessibleName() {
    QString name = localized(u"MAP"_s);
    if (m_marker) {
        QStringList parts;
        if (!m_marker->title.isEmpty()) {
            parts << m_marker->title;
        }
        parts << CustodyLocation::latitudeText(m_marker->coordinate.latitude)
              << CustodyLocation::longitudeText(m_marker->coordinate.longitude);
        name += u": "_s + parts.join(u", "_s);
    }
    setAccessibleName(name);
}

int MapCanvas::tileZoom() const { return std::clamp(int(std::lround(zoom())), 0, maximumTileZoom); }

std::vector<maps::TileKey> MapCanvas::visibleTiles() const {
    const int z = tileZoom();
    const double scale = std::exp2(zoom() - z);
    const double tilePixels = mercator::tileSize * scale;
    const QPointF topLeft = worldCentre() - QPointF(width() / 2.0, height() / 2.0);
    const int count = 1 << z;
    const int firstX = int(std::floor(topLeft.x() / tilePixels));
    const int lastX = int(std::floor((topLeft.x() + width()) / tilePixels));
    const int firstY = std::max(0, int(std::floor(topLeft.y() / tilePixels)));
    const int lastY = std::min(count - 1, int(std::floor((topLeft.y() + height()) / tilePixels)));
    const QPointF centreTile = worldCentre() / tilePixels;
    std::vector<std::pair<double, maps::TileKey>> tiles;
    for (int x = firstX; x <= lastX && x - firstX < count; ++x) {
        for (int y = firstY; y <= lastY; ++y) {
            const int wrapped = ((x % count) + count) % count;
            const double distance = std::hypot(x + 0.5 - centreTile.x(), y + 0.5 - centreTile.y());
            tiles.push_back({distance, {z, wrapped, y}});
        }
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<maps::TileKey> keys;
    for (const auto& tile : tiles) {
        keys.push_back(tile.second);
    }
    return keys;
}

void MapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF2, 0xEF, 0xE9));

    const int z = tileZoom();
    const double scale = std::exp2(zoom() - z);
    const double tilePixels = mercator::tileSize * scale;
    const QPointF topLeft = worldCentre() - QPointF(width() / 2.0, height() / 2.0);
    const int count = 1 << z;
    const std::vector<maps::TileKey> tiles = visibleTiles();

    // Tiles over a grid drawn where any is missing.
    bool missing = !m_loader || m_loader->isOff();
    std::vector<std::pair<QRectF, const QImage*>> drawn;
    if (!missing) {
        const int firstX = int(std::floor(topLeft.x() / tilePixels));
        const int lastX = int(std::floor((topLeft.x() + width()) / tilePixels));
        for (int x = firstX; x <= lastX && x - firstX < count; ++x) {
            for (int y = std::max(0, int(std::floor(topLeft.y() / tilePixels)));
                 y <= std::min(count - 1, int(std::floor((topLeft.y() + height()) / tilePixels)));
                 ++y) {
                const maps::TileKey key{z, ((x % count) + count) % count, y};
                const QRectF target(x * tilePixels - topLeft.x(), y * tilePixels - topLeft.y(),
                                    tilePixels, tilePixels);
                if (const QImage* image = m_loader->tile(key)) {
                    drawn.push_back({target, image});
                } else {
                    missing = true;
                }
            }
        }
        m_loader->setWantedTiles(tiles);
    }
    m_drewGrid = missing;
    if (missing) {
        paintGrid(painter);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    for (const auto& [target, image] : drawn) {
        painter.drawImage(target.toAlignedRect(), *image);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    // Known places, faint.
    painter.setPen(QPen(QColor(0x3A, 0x6E, 0xA5, 150), 1));
    painter.setBrush(QColor(0x3A, 0x6E, 0xA5, 70));
    for (const LocationCoordinate2D& place : m_knownPlaces) {
        const QPointF point = pointOf(place);
        if (rect().adjusted(-6, -6, 6, 6).contains(point.toPoint())) {
            painter.drawEllipse(point, 4, 4);
        }
    }
    // The marker: a pin whose tip is the place.
    if (m_marker) {
        const QPointF tip = pointOf(m_marker->coordinate);
        QPainterPath pin;
        pin.moveTo(tip);
        pin.cubicTo(tip + QPointF(-3, -8), tip + QPointF(-10, -14), tip + QPointF(-10, -22));
        pin.arcTo(QRectF(tip.x() - 10, tip.y() - 32, 20, 20), 180, -180);
        pin.cubicTo(tip + QPointF(10, -14), tip + QPointF(3, -8), tip);
        painter.setPen(QPen(QColor(0x7A, 0x10, 0x10), 1.2));
        painter.setBrush(QColor(0xE0, 0x3A, 0x3A));
        painter.drawPath(pin);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(tip + QPointF(0, -22), 3.5, 3.5);
    }
    paintScaleBar(painter);
    paintAttribution(painter);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void MapCanvas::paintGrid(QPainter& painter) const {
    static constexpr double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01,
                                       0.02,   0.05,   0.1,    0.2,   0.5,   1,     2,
                                       5,      10,     15,     30,    45,    90};
    const double degreesPerPixel = 360.0 / mercator::worldSize(zoom());
    double step = steps[std::size(steps) - 1];
    for (const double candidate : steps) {
        if (candidate / degreesPerPixel >= 90) {
            step = candidate;
            break;
        }
    }
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    const LocationCoordinate2D topLeft = coordinateAt({0, 0});
    const LocationCoordinate2D bottomRight = coordinateAt({double(width()), double(height())});
    painter.setPen(QPen(QColor(0xC8, 0xC2, 0xB8), 1));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QColor label(0x7A, 0x74, 0x6A);
    // Meridians: walk the longitudes across the view (which may wrap).
    const double left = m_centre.longitude - width() / 2.0 * degreesPerPixel;
    const double right = m_centre.longitude + width() / 2.0 * degreesPerPixel;
    int lines = 0;
    for (double longitude = std::ceil(left / step) * step; longitude <= right && lines < 200;
         longitude += step, ++lines) {
        const double x = width() / 2.0 + (longitude - m_centre.longitude) / degreesPerPixel;
        painter.setPen(QPen(QColor(0xC8, 0xC2, 0xB8), 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        double wrapped = std::fmod(longitude + 180.0, 360.0);
        if (wrapped < 0) wrapped += 360.0;
        wrapped -= 180.0;
        painter.setPen(label);
        painter.drawText(QPointF(x + 3, 12), QString::number(wrapped, 'f', decimals) + u"°"_s);
    }
    lines = 0;
    for (double latitude = std::ceil(bottomRight.latitude / step) * step;
         latitude <= topLeft.latitude && lines < 200; latitude += step, ++lines) {
        const double y = pointOf({latitude, m_centre.longitude}).y();
        painter.setPen(QPen(QColor(0xC8, 0xC2, 0xB8), 1));
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
        painter.setPen(label);
        painter.drawText(QPointF(3, y - 3), QString::number(latitude, 'f', decimals) + u"°"_s);
    }
}

void MapCanvas::paintScaleBar(QPainter& painter) const {
    const double metresPerPixel = mercator::metresPerPixel(m_centre.latitude, zoom());
    const double target = metresPerPixel * std::min(120, width() / 3);
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(target, 1.0))));
    double metres = magnitude;
    for (const double factor : {5.0, 2.0, 1.0}) {
        if (factor * magnitude <= target) {
            metres = factor * magnitude;
            break;
        }
    }
    const double pixels = metres / metresPerPixel;
    const QString text = metres >= 1000 ? QString::number(metres / 1000) + u" km"_s
                                        : QString::number(metres) + u" m"_s;
    const QPointF origin(10, height() - 12);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 190));
    painter.drawRect(QRectF(origin.x() - 4, origin.y() - 16, pixels + 8, 22));
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    painter.drawLine(origin, origin + QPointF(pixels, 0));
    painter.drawLine(origin, origin + QPointF(0, -5));
    painter.drawLine(origin + QPointF(pixels, 0), origin + QPointF(pixels, -5));
    painter.drawText(origin + QPointF(2, -5), text);
}

void MapCanvas::paintAttribution(QPainter& painter) const {
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(attribution) + 8, metrics.height() + 2);
    const QRectF box(width() - size.width(), height() - size.height(), size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRect(box);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, attribution);
}

void MapCanvas::zoomBy(double factor) { setRegion(m_centre, m_span * factor); }

void MapCanvas::panBy(QPointF pixels) {
    setRegion(mercator::unproject(worldCentre() + pixels, zoom()), m_span);
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressPosition = event->position();
    m_pressWorldCentre = worldCentre();
    m_moved = false;
    event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - *m_pressPosition;
    if (delta.isNull()) {
        return;
    }
    m_moved = true;
    setRegion(mercator::unproject(m_pressWorldCentre - delta, zoom()), m_span);
    event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressPosition) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool moved = m_moved || event->position() != *m_pressPosition;
    const bool afterDoubleClick = m_afterDoubleClick;
    m_pressPosition.reset();
    m_moved = false;
    m_afterDoubleClick = false;
    if (!moved && !afterDoubleClick && event->modifiers() == Qt::NoModifier &&
        rect().contains(event->position().toPoint())) {
        emit clicked(coordinateAt(event->position()));
    }
    event->accept();
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // The release that follows belongs to a double click: it picks nothing.
    m_afterDoubleClick = true;
    m_pressPosition = event->position();
    m_pressWorldCentre = worldCentre();
    event->accept();
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        zoomBy(std::exp2(-steps / 2.0));
    }
    event->accept();
}

void MapCanvas::keyPressEvent(QKeyEvent* event) {
    const double step = std::max(width(), height()) / 4.0;
    switch (event->key()) {
        case Qt::Key_Left:
            panBy({-step, 0});
            break;
        case Qt::Key_Right:
            panBy({step, 0});
            break;
        case Qt::Key_Up:
            panBy({0, -step});
            break;
        case Qt::Key_Down:
            panBy({0, step});
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(0.5);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            zoomBy(2.0);
            break;
        case Qt::Key_Space:
            emit clicked(m_centre);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}
