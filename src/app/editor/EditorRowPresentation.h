#pragma once

// What one row of the event editor shows: the pure result of
// CustodyEventEditorModel::present(item). A row widget applies the fields
// its kind uses and passes the user's actions back to the model (menu items
// carry their own handlers; values go through the model's commits).
//
// `configured` false means the row could not be presented (a missing
// context, a pop-up whose item to select is missing: "No menuItem" is
// logged): the widget keeps what it showed before.

#include "app/editor/EditorItemIdentifier.h"

#include "core/BestInterestTag.h"
#include "core/BlobItem.h"
#include "core/CustodyDateType.h"
#include "core/CustodyLocation.h"
#include "core/MenuModel.h"
#include "core/TextAttributes.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Where a value row or a segmented row puts its control.
enum class EditorRowAlignment {
    unchanged,
    regularLeadingMargin,
    minimumLeadingMargin,
    centeredHorizontally
};

// The set-up of an amount combo box.
struct EditorAmountConfiguration {
    foundation::Decimal inputAmount;
    std::vector<foundation::Decimal> proposedAmounts;
    bool isEnabled = true;
    // Two fraction digits, no grouping separator (the locale's decimal separator).
    int fractionDigits = 2;
    foundation::Decimal minAmount;
    foundation::Decimal maxAmount;
    // The amount rounded half to even to two places when it lies within the
    // limits (both included); none otherwise.
    std::optional<foundation::Decimal> validatedAmount(const foundation::Decimal& amount) const;
    // The amount as the row shows it ("1234.50").
    QString text(const foundation::Decimal& amount) const;
};

// Which date formatter a date row uses.
enum class EditorDateStyle {
    // Short date and short time: the four event dates.
    dateAndTime,
    // Medium date, no time: the end of repetition.
    dateOnly,
};

struct EditorRowPresentation {
    EditorItemIdentifier identifier = EditorItemIdentifier::separator;
    bool configured = false;
    bool enabled = true;

    // The row's label: for value rows with the colon already appended.
    std::optional<QString> label;
    // A value row's value; the text of a text, notes or URL row.
    std::optional<QString> value;
    // Title-row proposals.
    QStringList proposedTexts;

    // Date rows.
    std::optional<foundation::Date> date;
    std::vector<foundation::Date> proposedDates;
    EditorDateStyle dateStyle = EditorDateStyle::dateAndTime;

    // Duration rows: seconds.
    std::optional<double> duration;

    // Amount rows.
    std::optional<EditorAmountConfiguration> amount;

    // Pop-up rows: the menu (items carry handlers into the model) and the
    // index of the item shown as selected. Also the menu of a segmented row's
    // first segment (tags, add photos, add documents).
    std::optional<MenuModel> menu;
    std::optional<qsizetype> selectedIndex;

    // The best-interest factors row: the factors ticked in its picker menu
    // and whether the picker's items may change them.
    std::vector<BestInterestTag> selectedTags;
    bool menuItemsEnabled = true;

    // Check-box rows: the box's title and whether it is on.
    std::optional<QString> checkboxTitle;
    std::optional<bool> checked;

    // Segmented rows (status, tags, add rows, URL separators): the labels,
    // the selected segment (none: none selected), whether the first segment
    // opens `menu`.
    QStringList segmentLabels;
    std::optional<int> selectedSegment;
    bool segmentsEnabled = true;

    EditorRowAlignment alignment = EditorRowAlignment::unchanged;

    // Heading rows: the subtitle text (notes, link).
    std::optional<QString> subtitle;
    bool subtitleSelectable = false;
    // The read-only link: shown in the link colour, underlined; a link
    // target only when it makes a valid URL.
    std::optional<QString> linkTarget;
    bool showsAsLink = false;

    // The read-only title: bold 20 pt in the status's screen colours
    // (planned and virtual events in their named colours, canceled ones
    // struck through).
    bool boldTitle = false;
    TextAttributes titleAttributes;

    // The disagreement value: white on system red.
    bool alertStyle = false;

    // Location rows: the stored place of the row's date, whether that date
    // applies to the status ("N/A" and a disabled button when not), whether
    // the place is a device position taken within 300 s of the date, and
    // whether the button edits ("EDIT", the picker) or views ("VIEW", the map).
    std::optional<CustodyLocation> location;
    std::optional<CustodyDateType> dateType;
    bool isNotApplicable = false;
    bool locationConfirmed = false;
    bool permitsEditing = false;

    // Attachment rows.
    std::optional<BlobItem> blobItem;
    double preferredPreviewImageWidth = 0;
};
