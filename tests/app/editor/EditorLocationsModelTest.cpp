// The editor's location rows: which exist, what they show, storing a picked
// place with undo, and the places offered under "LAST USED".

#include "EditorModelFixture.h"

#include "core/LastUsedValues.h"
#include "core/Localization.h"

#include "support/GeodesicPoints.h"
#include "support/LogCapture.h"

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

using T = CustodyEventType;
using S = CustodyEventStatus;
using D = CustodyDateType;

const LocationCoordinate2D home{52.52, 13.405};

CustodyLocation place(
    const QString& title, LocationCoordinate2D at,
    CustodyLocation::LocationType type = CustodyLocation::LocationType::userSpecified,
    foundation::Date timestamp = foundation::Date(818000000)) {
    CustodyLocation location;
    location.type = type;
    location.coordinate = at;
    location.timestamp = timestamp;
    location.title = title;
    location.locality = u"Berlin"_s;
    return location;
}

std::vector<D> locationRows(const CustodyEventEditorModel& model) {
    std::vector<D> types;
    for (const GenericTableItemPtr& row : model.newTableItems()) {
        if (row->itemIdentifier == u"location"_s) {
            EXPECT_EQ(row->cellViewIdentifier, CellViewIdentifier::editorLocation);
            types.push_back(row->context.value<D>());
        }
    }
    return types;
}

EditorRowPresentation presentLocation(const CustodyEventEditorModel& model, D type) {
    for (const GenericTableItemPtr& row : model.newTableItems()) {
        if (row->itemIdentifier == u"location"_s && row->context.value<D>() == type) {
            return model.present(*row);
        }
    }
    ADD_FAILURE() << "no location row";
    return {};
}

class EditorLocations : public EditorModelTest {};

TEST_F(EditorLocations, EachTypeHasTheRowsOfItsDatesAndSharedEventsOnlyThoseWithAPlace) {
    EXPECT_TRUE(locationRows(*open(newEvent(T::call, S::actual))).empty());
    EXPECT_EQ(locationRows(*open(newEvent(T::care, S::actual))),
              (std::vector<D>{D::dateFrom, D::dateTo, D::plannedDateFrom, D::plannedDateTo}));
    for (const T type : {T::expense, T::memo}) {
        EXPECT_EQ(locationRows(*open(newEvent(type, S::actual))),
                  (std::vector<D>{D::dateFrom, D::plannedDateFrom}));
    }
    CustodyEvent shared = newEvent(T::care, S::actual);
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    EXPECT_TRUE(locationRows(*open(shared)).empty());
    shared.locationTo = place(u"School"_s, home);
    auto model = open(shared);
    EXPECT_EQ(locationRows(*model), std::vector<D>{D::dateTo});
    const EditorRowPresentation row = presentLocation(*model, D::dateTo);
    EXPECT_FALSE(row.permitsEditing);
    EXPECT_TRUE(row.enabled);
    EXPECT_EQ(row.location->title, u"School"_s);
}

TEST_F(EditorLocations, RowsShowLabelsNotApplicableDatesAndConfirmedDevicePlaces) {
    CustodyEvent care = newEvent(T::care, S::planned);
    care.locationFrom =
        place(u"Home"_s, home, CustodyLocation::LocationType::deviceLocation, care.dateFrom + 299);
    auto model = open(care);
    const EditorRowPresentation actual = presentLocation(*model, D::dateFrom);
    EXPECT_TRUE(actual.configured);
    EXPECT_EQ(actual.label, u"Pickup:"_s);
    EXPECT_TRUE(actual.isNotApplicable) << "a planned event's actual dates do not apply";
    EXPECT_FALSE(actual.enabled);
    EXPECT_TRUE(actual.permitsEditing);
    EXPECT_TRUE(actual.locationConfirmed);
    const EditorRowPresentation dropOff = presentLocation(*model, D::plannedDateTo);
    EXPECT_EQ(dropOff.label, u"Drop-off:"_s);
    EXPECT_FALSE(dropOff.isNotApplicable);
    EXPECT_TRUE(dropOff.enabled);

    care.status = S::actual;
    care.locationFrom.timestamp = care.dateFrom + 301;
    EXPECT_FALSE(presentLocation(*open(care), D::dateFrom).locationConfirmed);
    EXPECT_EQ(presentLocation(*open(newEvent(T::memo)), D::plannedDateFrom).label, u"Location:"_s);

    LogCapture log;
    GenericTableItem wrong(CellViewIdentifier::editorLocation, std::nullopt, u"location"_s);
    EXPECT_FALSE(model->present(wrong).configured);
    EXPECT_TRUE(log.contains("No custodyDateType"));
}

TEST_F(EditorLocations, PicksAreUndoableStepsAndPlannedPlacesAreStoredAsUserSpecified) {
    auto model = open(stored(withPersons(newEvent(T::care, S::actual))));
    const CustodyLocation device =
        place(u"Here"_s, home, CustodyLocation::LocationType::deviceLocation, foundation::now());
    model->changeLocation(D::plannedDateFrom, device);
    EXPECT_EQ(model->custodyEvent().plannedLocationFrom.type,
              CustodyLocation::LocationType::userSpecified);
    EXPECT_EQ(model->custodyEvent().plannedLocationFrom.timestamp, device.timestamp);
    EXPECT_FALSE(presentLocation(*model, D::plannedDateFrom).locationConfirmed);
    model->changeLocation(D::dateFrom, device);
    EXPECT_EQ(model->custodyEvent().locationFrom, device);
    // The same place again is one more step.
    model->changeLocation(D::dateFrom, device);
    QUndoStack* undo = model->undoStack();
    ASSERT_EQ(undo->count(), 3);
    for (int i = 0; i < undo->count(); ++i) {
        EXPECT_EQ(undo->text(i), u"Change Location"_s);
    }
    EXPECT_TRUE(model->canSaveChanges());
    undo->undo();
    undo->undo();
    EXPECT_EQ(model->custodyEvent().locationFrom.type, CustodyLocation::LocationType::unknown);

    CustodyEvent shared = newEvent(T::care, S::actual);
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    auto readOnly = open(shared);
    LogCapture log;
    readOnly->changeLocation(D::dateFrom, device);
    EXPECT_TRUE(log.contains("Editing not allowed"));
    EXPECT_EQ(readOnly->undoStack()->count(), 0);
}

TEST_F(EditorLocations, LastUsedOffersTheEventsThenTheSourcesThenTheRememberedPlaces) {
    const CustodyLocation school = place(u"School"_s, home);
    const CustodyLocation pool = place(u"Pool"_s, pointNorthOf(home, 3000));
    const CustodyLocation park = place(u"Park"_s, pointNorthOf(home, 6000));
    CustodyLocation schoolNearby = school;
    schoolNearby.coordinate = pointNorthOf(home, 500);
    LastUsedValues remembered;
    remembered.rawCustodyLocations =
        QStringList{schoolNearby.rawValue(), park.rawValue(), u"garbage"_s};
    SettingsStore(defaults).setCodableValue(remembered, LastUsedValues::userDefaultsKey());

    CustodyEvent source = newEvent(T::care);
    source.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    source.recurrenceRule.normalize();
    source.plannedLocationFrom = pool;
    source = stored(source);
    CustodyEvent occurrence = newEvent(T::care);
    occurrence.recurrenceIdentifier = source.identifier;
    occurrence.recurrenceSpot = u"1797030000"_s;
    occurrence.locationTo = place(u"School"_s, home, CustodyLocation::LocationType::deviceLocation);
    auto model = open(occurrence);
    ASSERT_TRUE(model->recurrenceEvent());
    QStringList titles;
    for (const CustodyLocation& location : model->alternativeLocations()) {
        EXPECT_EQ(location.type, CustodyLocation::LocationType::userSpecified);
        titles << location.title;
    }
    EXPECT_EQ(titles, (QStringList{u"School"_s, u"Pool"_s, u"Park"_s}));
}

}  // namespace
}  // namespace editorfixture
