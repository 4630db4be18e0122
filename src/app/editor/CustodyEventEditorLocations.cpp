// The editor's places: the picker's "LAST USED" places and storing a
// picked place with undo.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/maps/LocationSearch.h"

using namespace Qt::StringLiterals;

namespace {

// Supplies the location picker with alternative places and stores a picked place as an undo step.
// alternativeLocations gathers the event's known locations, then those of its recurrence event
// when one is loaded, then the last used locations from settings. It keeps only the entries whose
// placemark indices nearDuplicateFreeIndices returns for the near-duplicate distance.
// changeLocation refuses events that are not owned.
constexpr const char* kFile = "CustodyEventViewController+LocationPicker";

// Each known location is appended in its user-specified form.
void appendRemembered(std::vector<CustodyLocation>& list, const CustodyEvent& event) {
    for (const CustodyLocation& location : event.knownLocations()) {
        list.push_back(location.asUserSpecified());
    }
}

}  // namespace

std::vector<CustodyLocation> CustodyEventEditorModel::alternativeLocations() const {
    std::vector<CustodyLocation> places;
    appendRemembered(places, m_custodyEvent);
    if (m_recurrenceEvent) {
        appendRemembered(places, *m_recurrenceEvent);
    }
    for (const CustodyLocation& location :
         LastUsedValues::load(m_services.settings).custodyLocations()) {
        places.push_back(location);
    }
    std::vector<Placemark> placemarks;
    placemarks.reserve(places.size());
    for (const CustodyLocation& place : places) {
        placemarks.push_back(place.placemark());
    }
    std::vector<CustodyLocation> kept;
    for (const std::size_t index :
         maps::nearDuplicateFreeIndices(placemarks, LastUsedValues::nearDuplicateDistance)) {
        kept.push_back(places[index]);
    }
    return kept;
}

void CustodyEventEditorModel::changeLocation(CustodyDateType dateType,
                                             const CustodyLocation& location) {
    if (m_custodyEvent.accessLevel != RecordAccessLevel::owned) {
        LOG_ERROR_IN(kFile, u"Editing not allowed"_s, u"locationPicker(_:didChangeLocation:)"_s);
        return;
    }
    // Planned locations are stored in user-specified form, and actual ones as given. The copy goes
    // to changeEvent without alignment, with a reconfigureAllExcept refresh and an empty exception
    // list.
    CustodyEvent changed = m_custodyEvent;
    switch (dateType) {
        case CustodyDateType::dateFrom:
            changed.locationFrom = location;
            break;
        case CustodyDateType::dateTo:
            changed.locationTo = location;
            break;
        case CustodyDateType::plannedDateFrom:
            changed.plannedLocationFrom = location.asUserSpecified();
            break;
        case CustodyDateType::plannedDateTo:
            changed.plannedLocationTo = location.asUserSpecified();
            break;
    }
    // One step per pick, even when the place is the same.
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE LOCATION"_s),
                {EditorRefreshMode::Kind::reconfigureAllExcept, {}});
}
