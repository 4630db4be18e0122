#pragma once

// The small menu that opens a custody location in one of the two map services.
// It is made only from a known location and builds its links again from that
// location when an item is chosen. Opening a link is the job of the opener
// the interface layer passes in (the desktop's URL handler); without one, the
// items do nothing.

#include "core/CustodyLocation.h"
#include "core/MenuModel.h"

#include <QUrl>

#include <functional>
#include <optional>

class OpenLocationURLMenu {
public:
    using URLOpener = std::function<void(const QUrl&)>;

    // None for a location of type unknown. Otherwise an untitled menu without
    // automatic enabling holding "OPEN IN APPLE MAPS" and then "OPEN IN GOOGLE
    // MAPS", each when its link exists; each item's represented object is its
    // link.
    static std::optional<OpenLocationURLMenu> make(const CustodyLocation& location,
                                                   URLOpener opener = {});

    const CustodyLocation& location() const { return m_location; }
    const MenuModel& menu() const { return m_menu; }

    // The items' actions: open the link, or log "No appleMapsLocationURL" /
    // "No googleMapsLocationURL" when there is none.
    static void handleOpenAppleMapsLocationURL(const CustodyLocation& location,
                                               const URLOpener& opener);
    static void handleOpenGoogleMapsLocationURL(const CustodyLocation& location,
                                                const URLOpener& opener);

private:
    OpenLocationURLMenu() = default;

    CustodyLocation m_location;
    MenuModel m_menu;
};
