// The editor window's location rows: filling the row, opening the picker or
// the map, and storing the picked place.

#include "app/editor/CustodyEventViewController.h"

#include "app/editor/LocationMapViewController.h"

#include "platform/foundation/Log.h"

using namespace Qt::StringLiterals;

namespace {
constexpr const char* kFile = "CustodyEventViewController+LocationPicker";
}

void CustodyEventViewController::configureLocationCell(EditorLocationTableViewCell* cell,
                                                       const EditorRowPresentation& row) {
    cell->location = row.location;
    cell->dateType = row.dateType;
    cell->eventType = m_model->custodyEvent().type;
    cell->permitsEditing = row.permitsEditing;
    cell->isNotApplicable = row.isNotApplicable;
    cell->confirmed = row.locationConfirmed;
    cell->delegate = this;
}

void CustodyEventViewController::editorLocationTableViewCell(EditorLocationTableViewCell*,
                                                             CustodyDateType dateType) {
    endEditing();
    if (m_managedModalWindow) {
        return;
    }
    PlaceServices places = m_services.places ? *m_services.places : PlaceServices::shared();
    if (!places.linkOpener) {
        places.linkOpener = m_services.model.linkOpener;
    }
    const CustodyEvent& event = m_model->custodyEvent();
    const CustodyLocation& location = event.location(dateType);
    QDialog* window = nullptr;
    if (event.accessLevel == RecordAccessLevel::owned) {
        window = LocationPickerViewController::makeWindow(location, dateType, event.type,
                                                          m_model->alternativeLocations(), this,
                                                          places, m_window);
        if (!window) {
            LOG_ERROR_IN(kFile, u"No LocationPickerViewController window"_s,
                         u"editorLocationTableViewCell(_:commitOpen:)"_s);
            return;
        }
    } else {
        window =
            LocationMapViewController::makeWindow(location, dateType, event.type, places, m_window);
        if (!window) {
            LOG_ERROR_IN(kFile, u"No LocationMapViewController window"_s,
                         u"editorLocationTableViewCell(_:commitOpen:)"_s);
            return;
        }
    }
    m_managedModalWindow = window;
    connect(window, &QObject::destroyed, this, [this, window] {
        if (m_managedModalWindow == window) {
            m_managedModalWindow = nullptr;
        }
    });
    window->open();
}

void CustodyEventViewController::locationPicker(LocationPickerViewController* picker,
                                                const CustodyLocation& location) {
    if (ignoresCommits()) {
        return;
    }
    m_model->changeLocation(picker->dateType(), location);
}
