// What a location title shows for each kind of place and row.

#include "ui/LocationTitleView.h"

#include "core/NamedColors.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

CustodyLocation place(CustodyLocation::LocationType type, const QString& title = u"School"_s,
                      const QString& street = u"Main Street 1"_s) {
    CustodyLocation location;
    location.type = type;
    location.coordinate = {52.52, 13.405};
    location.timestamp = foundation::Date(818852400.0);
    location.title = title;
    location.street = street;
    location.locality = u"Berlin"_s;
    return location;
}

}  // namespace

TEST(LocationTitleView, PresentsEachKindOfPlace) {
    foundation::ScopedEnvironment environment;
    using T = CustodyLocation::LocationType;
    struct Case {
        const char* name;
        LocationTitleState state;
        QString text;
        std::optional<QString> placeholder;
        std::optional<QString> icon;
        std::optional<QString> tooltip;
    };
    const QString address = u"School, Main Street 1, Berlin"_s;
    const QString confirmed = address + u" Confirmed 12/13/26, 12:00\u202fPM"_s;
    const Case cases[] = {
        {"device place, actual, confirmed",
         {place(T::deviceLocation), false, true},
         address,
         u"No location"_s,
         u"Location_9pt_Fill"_s,
         confirmed},
        {"device place, actual",
         {place(T::deviceLocation), false, false},
         address,
         u"No location"_s,
         u"Location_9pt"_s,
         confirmed},
        {"device place, planned",
         {place(T::deviceLocation), true, true},
         address,
         u"No location"_s,
         std::nullopt,
         address},
        {"user place",
         {place(T::userSpecified), false, true},
         address,
         u"No location"_s,
         std::nullopt,
         address},
        {"user place without texts",
         {place(T::userSpecified, {}, {}).asUserSpecified(), false},
         u"Berlin"_s,
         u"No location"_s,
         std::nullopt,
         u"Berlin"_s},
        {"unknown place",
         {CustodyLocation::defaultLocation(), false},
         {},
         u"No location"_s,
         std::nullopt,
         std::nullopt},
        {"not applicable",
         {place(T::deviceLocation), false, true, true},
         {},
         u"N/A"_s,
         std::nullopt,
         std::nullopt},
        {"not applicable, no placeholder",
         {place(T::deviceLocation), false, true, true, false, false},
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    QPalette palette;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocationTitlePresentation shown = presentLocationTitle(c.state, palette);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.placeholder, c.placeholder);
        EXPECT_EQ(shown.iconName, c.icon);
        EXPECT_EQ(shown.tooltip.value_or(u"<none>"_s).toStdString(),
                  c.tooltip.value_or(u"<none>"_s).toStdString());
    }
    // A user place with no texts at all has the empty tooltip.
    CustodyLocation bare = place(T::userSpecified, {}, {});
    bare.locality.clear();
    EXPECT_EQ(locationTitleTooltip({bare}), QString());
}

TEST(LocationTitleView, ColoursPlannedPlacesAndEmphasizedRows) {
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    LocationTitleState state{place(CustodyLocation::LocationType::deviceLocation), true};
    EXPECT_EQ(presentLocationTitle(state, palette).color, QColor(Qt::black));
    state.allowsPlannedStatusIndication = true;
    EXPECT_EQ(presentLocationTitle(state, palette).color,
              *NamedColors::color(u"VirtualCustodyEvent_Screen"_s));
    state.emphasized = true;
    EXPECT_EQ(presentLocationTitle(state, palette).color, QColor(Qt::white));
}

TEST(LocationTitleView, TheWidgetShowsThePresentation) {
    foundation::ScopedEnvironment environment;
    LocationTitleView view;
    EXPECT_EQ(view.titleLabel()->text(), u"No location"_s);
    EXPECT_FALSE(view.titleLabel()->isEnabled());
    EXPECT_TRUE(view.iconLabel()->isHidden());
    view.setLocation(place(CustodyLocation::LocationType::deviceLocation), false, true, false);
    EXPECT_EQ(view.titleLabel()->text(), u"School, Main Street 1, Berlin"_s);
    EXPECT_TRUE(view.titleLabel()->isEnabled());
    EXPECT_FALSE(view.iconLabel()->isHidden());
    EXPECT_FALSE(view.iconLabel()->pixmap().isNull());
    view.setDateLocation(CustodyDateLocation{place(CustodyLocation::LocationType::deviceLocation),
                                             CustodyDateType::plannedDateTo, true});
    EXPECT_TRUE(view.iconLabel()->isHidden());
    EXPECT_TRUE(view.state().planned);
    view.setDateLocation(std::nullopt);
    EXPECT_EQ(view.state().location.type, CustodyLocation::LocationType::unknown);
    view.setLocation(place(CustodyLocation::LocationType::userSpecified), false, false, true);
    EXPECT_EQ(view.titleLabel()->text(), u"N/A"_s);
}
