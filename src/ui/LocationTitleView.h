#pragma once

// One place shown as a title with an optional pin icon: the editor's
// location rows and the timeline rows use it. What it shows is worked out by
// the pure function presentLocationTitle, so a painter that draws the same
// thing without widgets (the timeline rows) shows exactly the same.
//
// - Not applicable: the "N/A" placeholder, no text, no tooltip, no icon.
// - Otherwise the place's title and address (or nothing, under the
//   "UNSPECIFIED / LOCATION" placeholder); the icon only for a device
//   location of an actual date, filled when the place is confirmed.
// - The tooltip: the title and address, then, for a device location of an
//   actual date, "Confirmed" and the time it was taken (short date and time).
// - The colour: the label colour; planned places in "VirtualCustodyEvent_Screen"
//   when planned status indication is on; in an emphasized row the selected
//   text colour, which wins.

#include "core/CustodyDateLocation.h"
#include "core/CustodyLocation.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

struct LocationTitleState {
    CustodyLocation location = CustodyLocation::defaultLocation();
    bool planned = false;
    bool confirmed = false;
    bool isNotApplicable = false;
    // The enclosing row is drawn emphasized (selected).
    bool emphasized = false;
    bool allowsPlaceholder = true;
    bool allowsPlannedStatusIndication = false;
};

struct LocationTitlePresentation {
    QString text;
    std::optional<QString> placeholder;
    std::optional<QString> tooltip;
    // "Location_9pt" or "Location_9pt_Fill"; none: the icon is hidden.
    std::optional<QString> iconName;
    QColor color;
};

// The tooltip text: none for an unknown place.
std::optional<QString> locationTitleTooltip(const LocationTitleState& state);
// `palette` gives the label colour (WindowText) and the emphasized colour
// (HighlightedText).
LocationTitlePresentation presentLocationTitle(const LocationTitleState& state,
                                               const QPalette& palette);

class LocationTitleView : public QWidget {
    Q_OBJECT
public:
    explicit LocationTitleView(QWidget* parent = nullptr);

    void setLocation(const CustodyLocation& location, bool planned, bool confirmed,
                     bool isNotApplicable);
    void setDateLocation(const std::optional<CustodyDateLocation>& dateLocation);
    // The empty place (now) and every flag off.
    void clear();
    void setEmphasized(bool emphasized);
    void setAllowsPlaceholder(bool allows);
    void setAllowsPlannedStatusIndication(bool allows);
    void refresh();
    void updateColors();

    const LocationTitleState& state() const { return m_state; }
    const LocationTitlePresentation& presentation() const { return m_presentation; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }

protected:
    void changeEvent(QEvent* event) override;

private:
    LocationTitleState m_state;
    LocationTitlePresentation m_presentation;
    QLabel* m_title;
    QLabel* m_icon;
};
