#pragma once

// The editor's location row: a label ("Pickup:", "Drop-off:", "Location:"),
// the place as a LocationTitleView and one button that opens it ("EDIT",
// the picker, for an owned event; "VIEW", the map, otherwise). The controller
// fills location, dateType, eventType, confirmed, isNotApplicable and
// permitsEditing while the cell configures itself.

#include "core/CustodyDateType.h"
#include "core/CustodyEventType.h"
#include "core/CustodyLocation.h"

#include "ui/GenericTableViewCell.h"
#include "ui/LocationTitleView.h"

#include <QLabel>
#include <QPushButton>

#include <optional>

class EditorLocationTableViewCell;

class EditorLocationTableViewCellDelegate {
public:
    virtual ~EditorLocationTableViewCellDelegate() = default;
    virtual void editorLocationTableViewCell(EditorLocationTableViewCell* cell,
                                             CustodyDateType dateType) = 0;
};

class EditorLocationTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit EditorLocationTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    QWidget* dynamicKeyView(QWidget* focused) override;
    void handleSegmentedControlAction();

    QLabel* labelTextField;
    LocationTitleView* locationTitleView;
    QPushButton* segmentedControl;

    std::optional<CustodyLocation> location;
    std::optional<CustodyDateType> dateType;
    std::optional<CustodyEventType> eventType;
    bool confirmed = false;
    bool isNotApplicable = false;
    bool permitsEditing = false;
    EditorLocationTableViewCellDelegate* delegate = nullptr;
};
