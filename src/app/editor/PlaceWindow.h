#pragma once

// What the location picker and the location map share: their window (a
// window-modal dialog without close, minimise or maximise buttons, deleted
// when it closes, whose Esc runs the controller's own cancel), the share
// button with its "open in maps" menu, and the map showing the place.

#include "app/editor/PlaceServices.h"

#include "core/CustodyLocation.h"

#include <QDialog>

#include <functional>
#include <vector>

class MapCanvas;
class QToolButton;

class PlaceWindow : public QDialog {
    Q_OBJECT
public:
    // The window of the content, titled, at its first size. Esc runs
    // onEscape (or rejects without one).
    PlaceWindow(QWidget* content, const QString& title, QSize size, QWidget* parent);

    QWidget* content() const { return m_content; }
    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    void reject() override;

    // The content of the window as the given controller type; null for
    // another window.
    template <typename Controller>
    static Controller* contentOf(QWidget* window) {
        auto* placeWindow = qobject_cast<PlaceWindow*>(window);
        return placeWindow ? qobject_cast<Controller*>(placeWindow->content()) : nullptr;
    }
    // Ends the window of the widget as cancelled.
    static void closeWindowOf(QWidget* widget);

private:
    QWidget* m_content;
    std::function<void()> m_onEscape;
};

// The share button: its menu opens the place in a maps service.
QToolButton* makeShareLocationButton();
// The button's menu for the place; enabled exactly when the place has one.
void updateShareLocationButton(QToolButton* button, const CustodyLocation& location,
                               const PlaceServices& services);

// Shows the place with its marker at the given east-west span. A place of
// unknown type shows no marker: the map opens on the first known of the
// other places (the last used), else on the region of the user's locale,
// never on 0°, 0°.
void showPlaceOnMap(MapCanvas* map, const CustodyLocation& location, double longitudinalDistance,
                    const std::vector<CustodyLocation>& otherPlaces = {});
