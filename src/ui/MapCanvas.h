#pragma once

// A map view in the Web Mercator projection, given a centre and the
// east-west span in metres that its width shows. It draws the raster tiles
// of a TileLoader (none: the grid only) and, wherever no tile is available,
// a grid of meridians and parallels with degree labels; over either, the
// known places (faint), one marker, a scale bar and the tile licence's
// attribution ("© OpenStreetMap contributors"), always.
//
// A plain click (no movement, one click, no modifier key) answers the
// clicked coordinate; the wheel zooms and a drag pans. With the keyboard
// focus, the arrow keys pan, + and − zoom and Space answers the centre.

#include "platform/maps/LocationCoordinate.h"

#include "platform/maps/TileLoader.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class MapCanvas : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        LocationCoordinate2D coordinate;
        QString title;
        bool operator==(const Marker&) const = default;
    };

    static constexpr double minimumSpan = 50.0;
    static constexpr double maximumSpan = 20000000.0;
    static constexpr int maximumTileZoom = 19;
    static inline const QString attribution = QStringLiteral("© OpenStreetMap contributors");

    explicit MapCanvas(QWidget* parent = nullptr);
    ~MapCanvas() override;

    // Not owned; null draws the grid only.
    void setTileLoader(maps::TileLoader* loader);
    maps::TileLoader* tileLoader() const { return m_loader; }

    // Centres the map; the span is kept within minimumSpan and maximumSpan.
    void setRegion(LocationCoordinate2D centre, double longitudinalMetres);
    LocationCoordinate2D centre() const { return m_centre; }
    double longitudinalDistance() const { return m_span; }
    // The length in metres of the horizontal line through the middle of the
    // view, along its parallel (what the view's width shows).
    double visibleWidthMetres() const;

    void setMarker(const std::optional<Marker>& marker);
    const std::optional<Marker>& marker() const { return m_marker; }
    void setKnownPlaces(std::vector<LocationCoordinate2D> places);

    LocationCoordinate2D coordinateAt(QPointF point) const;
    QPointF pointOf(LocationCoordinate2D coordinate) const;
    // The zoom of the tiles drawn, and the tiles the view shows, nearest
    // the centre first.
    int tileZoom() const;
    std::vector<maps::TileKey> visibleTiles() const;
    // Whether the last frame drew the grid somewhere (a tile was missing).
    bool drewGrid() const { return m_drewGrid; }

    QSize sizeHint() const override { return {400, 300}; }

signals:
    void clicked(LocationCoordinate2D coordinate);
    void regionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double zoom() const;
    QPointF worldCentre() const;
    void updateAccessibleName();
    void zoomBy(double factor);
    void panBy(QPointF pixels);
    void paintGrid(class QPainter& painter) const;
    void paintScaleBar(QPainter& painter) const;
    void paintAttribution(QPainter& painter) const;

    QPointer<maps::TileLoader> m_loader;
    LocationCoordinate2D m_centre{0, 0};
    double m_span = 1000.0;
    std::optional<Marker> m_marker;
    std::vector<LocationCoordinate2D> m_knownPlaces;
    bool m_drewGrid = false;
    // Mouse tracking of one press.
    std::optional<QPointF> m_pressPosition;
    QPointF m_pressWorldCentre;
    bool m_moved = false;
    bool m_afterDoubleClick = false;
};
