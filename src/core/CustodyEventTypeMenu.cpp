#include "core/CustodyEventTypeMenu.h"

#include "core/Localization.h"

MenuItem addEventMenuItem(const MenuItem::Handler& handler, const QString& action) {
    MenuModel submenu;
    submenu.autoenablesItems = false;
    for (const CustodyEventType type : allCases<CustodyEventType>()) {
        MenuItem& item = submenu.addItem(title(type), QVariant::fromValue(type), action);
        item.handler = handler;
    }
    MenuItem item(localized(QStringLiteral("ADD EVENT")));
    item.setSubmenu(submenu);
    return item;
}
