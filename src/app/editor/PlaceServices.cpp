/*
 * Builds the process-wide place services once and turns map links into URL opens. shared() lazily
 * creates a geocoder, a tile loader and a position source parented to qApp, with base addresses
 * taken from the standard settings store. They are wrapped in shared_ptrs whose deleter does
 * nothing, so the application object alone destroys them. mapLinkOpener wraps the current
 * linkOpener so that only https links are opened.
 */
#include "app/editor/PlaceServices.h"

#include "core/AppVersion.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "platform/foundation/Log.h"
#include "platform/maps/MapsServiceOptions.h"

#include <QCoreApplication>

#include <type_traits>

using namespace Qt::StringLiterals;

// The function-local static is built on the first call and reused afterwards. The qApp at that
// first call becomes the parent of all three services.
PlaceServices& PlaceServices::shared() {
    static PlaceServices services = [] {
        // Owned by the application object, so they end with it.
        auto owned = [](auto* object) {
            // The empty deleter means that releasing the last shared_ptr leaves the object alive.
            return std::shared_ptr<std::remove_pointer_t<decltype(object)>>(object, [](auto*) {});
        };
        // A missing entry gives the service's default address, an empty one
        // turns the service off.
        const SettingsStore& settings = SettingsStore::standard();
        auto address = [&settings](const settingskeys::DictionaryEntryKey& key) {
            return settings.stringInDictionary(key.entry, key.dictionary);
        };
        PlaceServices made;
        made.geocoder = owned(new maps::NominatimClient(
            maps::geocoderOptions(address(settingskeys::geocoderBaseAddress), appVersion()), qApp));
        made.tiles = owned(new maps::TileLoader(
            maps::mapTilesOptions(address(settingskeys::mapTilesBaseAddress), appVersion()),
            QString(), qApp));
        made.position = owned(new maps::QtPositionSource(qApp));
        return made;
    }();
    return services;
}

// Captures linkOpener as it is when this is called; a later change to linkOpener does not reach
// the returned function. An http link, for example, is logged and refused, and a null opener makes
// every link a no-op.
std::function<void(const QUrl&)> PlaceServices::mapLinkOpener() const {
    UrlOpener* opener = linkOpener;
    return [opener](const QUrl& url) {
        if (url.scheme() != u"https"_s) {
            LOG_ERROR(u"Refused map link of scheme "_s + url.scheme(), u"mapLinkOpener"_s);
            return;
        }
        if (opener) {
            opener->openUrl(url);
        }
    };
}
