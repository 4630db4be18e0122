#include "core/OpenLocationURLMenu.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

std::optional<OpenLocationURLMenu> OpenLocationURLMenu::make(const CustodyLocation& location,
                                                             URLOpener opener) {
    if (location.type == CustodyLocation::LocationType::unknown) {
        return std::nullopt;
    }
    OpenLocationURLMenu result;
    result.m_location = location;
    result.m_menu.autoenablesItems = false;
    // Handlers hold copies: menus are values and outlive this object.
    if (const std::optional<QUrl> url = location.appleMapsLocationURL()) {
        MenuItem& item =
            result.m_menu.addItem(localized(QStringLiteral("OPEN IN APPLE MAPS")), *url,
                                  QStringLiteral("handleOpenAppleMapsLocationURL(_:)"));
        item.handler = [location, opener](const MenuItem&) {
            handleOpenAppleMapsLocationURL(location, opener);
        };
    }
    if (const std::optional<QUrl> url = location.googleMapsLocationURL()) {
        MenuItem& item =
            result.m_menu.addItem(localized(QStringLiteral("OPEN IN GOOGLE MAPS")), *url,
                                  QStringLiteral("handleOpenGoogleMapsLocationURL(_:)"));
        item.handler = [location, opener](const MenuItem&) {
            handleOpenGoogleMapsLocationURL(location, opener);
        };
    }
    return result;
}

void OpenLocationURLMenu::handleOpenAppleMapsLocationURL(const CustodyLocation& location,
                                                         const URLOpener& opener) {
    const std::optional<QUrl> url = location.appleMapsLocationURL();
    if (!url) {
        LOG_ERROR_IN("CustodyLocation", QStringLiteral("No appleMapsLocationURL"),
                     QStringLiteral("handleOpenAppleMapsLocationURL(_:)"));
        return;
    }
    if (opener) {
        opener(*url);
    }
}

void OpenLocationURLMenu::handleOpenGoogleMapsLocationURL(const CustodyLocation& location,
                                                          const URLOpener& opener) {
    const std::optional<QUrl> url = location.googleMapsLocationURL();
    if (!url) {
        LOG_ERROR_IN("CustodyLocation", QStringLiteral("No googleMapsLocationURL"),
                     QStringLiteral("handleOpenGoogleMapsLocationURL(_:)"));
        return;
    }
    if (opener) {
        opener(*url);
    }
}
