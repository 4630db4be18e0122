#pragma once

// Applies the model's row presentations to the toolkit's cells: pop-up
// buttons filled from a MenuModel (choosing an item calls its handler),
// segments that open a menu or act once (momentary), the bold read-only
// title, value rows in the alert colours, and accessible names taken from
// the row's label. The cells themselves stay generic.

#include "app/editor/EditorRowPresentation.h"

#include "core/MenuModel.h"

#include <QString>

#include <optional>

class QComboBox;
class QMenu;
class QLabel;
class SegmentedControl;
class QToolButton;

namespace editorrows {

// Fills the pop-up with the menu's items (separators as separators) and
// selects the item at `selected`; the user's choice calls the chosen item's
// handler. Filling never counts as a choice.
void bindPopUp(QComboBox* popUp, const MenuModel& menu, std::optional<qsizetype> selected);

// The segment's button (null when there is none).
QToolButton* segmentButton(SegmentedControl* control, int segment);
// Makes the segment open the menu when pressed (the segment owns the menu).
void attachSegmentMenu(SegmentedControl* control, int segment, QMenu* menu);
// Makes the segments act once per click instead of staying selected.
void makeMomentary(SegmentedControl* control);

// The read-only title: bold 20 pt in the status's colours.
void applyTitleLook(QLabel* label, const EditorRowPresentation& row);
// White on red for the disagreement value, the palette's look otherwise.
void applyAlertLook(QLabel* label, bool alert);

// The accessible name of a control of a row: the label without a trailing
// colon, else the fallback.
QString accessibleNameFor(const std::optional<QString>& label, const QString& fallback);

}  // namespace editorrows
