#pragma once

// What the location picker and the location map use besides their place:
// the online geocoder, the map tiles, the device position, the places known
// from stored events, and the opener of the "open in maps" links. Every part
// may be missing: the windows then work offline (known places, typed
// coordinates, the drawn grid, no current position).

#include "app/common/ShellInterfaces.h"

#include "core/CustodyLocation.h"

#include "platform/maps/NominatimClient.h"
#include "platform/maps/PositionSource.h"
#include "platform/maps/TileLoader.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

struct PlaceServices {
    std::shared_ptr<maps::NominatimClient> geocoder;
    std::shared_ptr<maps::TileLoader> tiles;
    std::shared_ptr<maps::PositionSource> position;
    // The places of stored events, offered by the search and drawn faintly.
    std::function<std::vector<CustodyLocation>()> knownPlaces;
    // Opens the map links (https only); none: the links do nothing.
    UrlOpener* linkOpener = nullptr;

    // The application's services: the geocoder and the tiles from the
    // settings, the system's position source; made once and shared.
    static PlaceServices& shared();

    // The map-link opener for OpenLocationURLMenu: https links only.
    std::function<void(const QUrl&)> mapLinkOpener() const;
};
