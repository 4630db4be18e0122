// The calendar's context menus.

#include "app/maincalendar/MainCalendarViewController.h"

#include "app/maincalendar/CalendarContextMenus.h"

#include "ui/MenuModelMenu.h"

std::optional<MenuModel> MainCalendarViewController::menuForElements(
    const std::vector<DrawingElement>& elements, std::optional<foundation::Date> pointedDate) {
    return CalendarContextMenus(calendarActionServices()).menu(elements, pointedDate);
}

QMenu* MainCalendarViewController::makeActionMenu(const std::vector<DrawingElement>& elements,
                                                  std::optional<foundation::Date> pointedDate,
                                                  QWidget* parent) {
    const std::optional<MenuModel> model = menuForElements(elements, pointedDate);
    if (!model || model->isEmpty()) {
        return nullptr;
    }
    return makeMenu(*model, parent);
}
