// The location rows in the editor's window: what they show, the picker for
// an owned event, the map for a shared one, and a removal elsewhere while
// the picker is open.

#include "EditorWindowFixture.h"

#include "app/editor/EditorLocationTableViewCell.h"
#include "app/editor/LocationMapViewController.h"
#include "app/editor/LocationPickerViewController.h"

#include "ui/MapCanvas.h"

#include <QListWidget>

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

using D = CustodyDateType;

class EditorLocationWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // Offline places: nothing leaves the machine.
        CustodyEventEditorServices editorServices;
        editorServices.model = services();
        editorServices.share = &share;
        editorServices.undoGroup = &undoGroup;
        editorServices.mainWindow = [this]() -> QWidget* { return mainWindow; };
        editorServices.places = &places;
        presenter = std::make_unique<CustodyEventEditorPresenter>(std::move(editorServices));
    }

    EditorLocationTableViewCell* locationCell(CustodyEventViewController* editor, D type) {
        for (int occurrence = 0; occurrence < 4; ++occurrence) {
            auto* cell = cellOf<EditorLocationTableViewCell>(editor, EditorItemIdentifier::location,
                                                             occurrence);
            if (cell && cell->dateType == type) {
                return cell;
            }
        }
        return nullptr;
    }

    PlaceServices places;
};

CustodyLocation school() {
    CustodyLocation location;
    location.type = CustodyLocation::LocationType::userSpecified;
    location.coordinate = {52.52, 13.405};
    location.timestamp = foundation::Date(818000000);
    location.title = u"School"_s;
    location.locality = u"Berlin"_s;
    return location;
}

TEST_F(EditorLocationWindow, APickIsStoredAsOneUndoStepAndShowsInTheRow) {
    CustodyEvent event = stored(withPersons(newEvent(CustodyEventType::care)));
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    EditorLocationTableViewCell* actual = locationCell(editor, D::dateFrom);
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->labelTextField->text(), u"Pickup:"_s);
    EXPECT_EQ(actual->locationTitleView->titleLabel()->text(), u"N/A"_s);
    EXPECT_FALSE(actual->segmentedControl->isEnabled());
    EditorLocationTableViewCell* planned = locationCell(editor, D::plannedDateFrom);
    ASSERT_NE(planned, nullptr);
    EXPECT_EQ(planned->segmentedControl->text(), u"Edit"_s);
    EXPECT_TRUE(planned->segmentedControl->isEnabled());
    EXPECT_FALSE(planned->segmentedControl->accessibleName().isEmpty());

    for (int pick = 0; pick < 2; ++pick) {
        planned = locationCell(editor, D::plannedDateFrom);
        QTest::mouseClick(planned->segmentedControl, Qt::LeftButton);
        auto* window = qobject_cast<QDialog*>(editor->managedModalWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        LocationPickerViewController* picker = LocationPickerViewController::of(window);
        ASSERT_NE(picker, nullptr);
        picker->mapView()->setFocus();
        picker->handleMapClick({52.52, 13.405});
        QTest::qWaitFor(
            [&] { return picker->location().type != CustodyLocation::LocationType::unknown; },
            5000);
        QTest::mouseClick(picker->doneActionButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(editor->managedModalWindow(), nullptr);
    }
    EXPECT_EQ(editor->model()->custodyEvent().plannedLocationFrom.coordinate,
              (LocationCoordinate2D{52.52, 13.405}));
    EXPECT_EQ(editor->model()->undoStack()->count(), 2);
    EXPECT_EQ(editor->model()->undoStack()->undoText(), u"Change Location"_s);
    EXPECT_EQ(locationCell(editor, D::plannedDateFrom)->locationTitleView->titleLabel()->text(),
              u"52°31'12\" N, 13°24'18\" E"_s);
    EXPECT_TRUE(saveButton(editor)->isEnabled());
}

TEST_F(EditorLocationWindow, ASharedEventsPlaceOpensTheMapAndChangesNothing) {
    CustodyEvent event = newEvent(CustodyEventType::care, CustodyEventStatus::actual);
    event.accessLevel = RecordAccessLevel::sharedReadOnly;
    event.sharingUserName = u"other"_s;
    event.locationTo = school();
    event = stored(event);
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(locationCell(editor, D::dateFrom), nullptr);
    EditorLocationTableViewCell* cell = locationCell(editor, D::dateTo);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->segmentedControl->text(), u"View"_s);
    QTest::mouseClick(cell->segmentedControl, Qt::LeftButton);
    auto* window = qobject_cast<QDialog*>(editor->managedModalWindow());
    ASSERT_NE(window, nullptr);
    LocationMapViewController* map = LocationMapViewController::of(window);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->textField()->text(), u"School, Berlin"_s);
    QTest::mouseClick(map->closeActionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->managedModalWindow(), nullptr);
    EXPECT_EQ(editor->model()->custodyEvent(), editor->model()->uneditedCustodyEvent());
    EXPECT_EQ(editor->model()->undoStack()->count(), 0);
}

TEST_F(EditorLocationWindow, ARemovalElsewhereClosesThePickerAndTheEditor) {
    const CustodyEvent event = stored(withPersons(newEvent(CustodyEventType::care)));
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(locationCell(editor, D::plannedDateTo)->segmentedControl, Qt::LeftButton);
    QPointer<QWidget> picker = editor->managedModalWindow();
    ASSERT_FALSE(picker.isNull());
    QPointer<CustodyEventWindow> window = editor->window();
    ASSERT_TRUE(store().deleteEvent(*store().event(event.identifier, true), true));
    settle();
    EXPECT_TRUE(picker.isNull() || !picker->isVisible());
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace editorfixture
