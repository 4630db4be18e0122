#include "app/editor/EditorLocationTableViewCell.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr const char* kFile = "EditorLocationTableViewCell";
}

EditorLocationTableViewCell::EditorLocationTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      labelTextField(new QLabel),
      locationTitleView(new LocationTitleView),
      segmentedControl(new QPushButton) {
    reuseIdentifier = rawValue(CellViewIdentifier::editorLocation);
    segmentedControl->setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(6);
    row->addWidget(labelTextField);
    row->addWidget(locationTitleView, 1);
    row->addWidget(segmentedControl);
    connect(segmentedControl, &QPushButton::clicked, this,
            &EditorLocationTableViewCell::handleSegmentedControlAction);
    connect(this, &GenericTableViewCell::emphasisChanged, locationTitleView,
            &LocationTitleView::setEmphasized);
}

void EditorLocationTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    locationTitleView->setAllowsPlaceholder(true);
    locationTitleView->setAllowsPlannedStatusIndication(false);
    if (auto* cellDelegate = dynamic_cast<EditorLocationTableViewCellDelegate*>(controller)) {
        delegate = cellDelegate;
    }
    GenericTableViewCell::configure(controller, item);
    if (location && dateType && eventType) {
        labelTextField->setText(CustodyLocation::label(*eventType, true, *dateType) + u":"_s);
        labelTextField->show();
        locationTitleView->setLocation(*location,
                                       *dateType == CustodyDateType::plannedDateFrom ||
                                           *dateType == CustodyDateType::plannedDateTo,
                                       confirmed, isNotApplicable);
        locationTitleView->show();
    } else {
        LOG_ERROR_IN(kFile, u"Insufficient parameters. Provide location, dateType and eventType"_s,
                     u"configure(for:item:)"_s);
        labelTextField->hide();
        locationTitleView->hide();
    }
    if (delegate) {
        segmentedControl->setText(localized(permitsEditing ? u"EDIT"_s : u"VIEW"_s));
        segmentedControl->setAccessibleName(labelTextField->text() + u' ' +
                                            segmentedControl->text());
        segmentedControl->show();
        segmentedControl->setEnabled(!isNotApplicable);
    } else {
        segmentedControl->hide();
    }
}

QWidget* EditorLocationTableViewCell::dynamicKeyView(QWidget* focused) {
    if (focused != segmentedControl && segmentedControl->isVisible() &&
        segmentedControl->isEnabled()) {
        return segmentedControl;
    }
    return nullptr;
}

void EditorLocationTableViewCell::handleSegmentedControlAction() {
    if (!dateType) {
        LOG_ERROR_IN(kFile, u"No dateType"_s, u"handleSegmentedControlAction(_:)"_s);
        return;
    }
    if (!delegate) {
        LOG_ERROR_IN(kFile, u"No delegate"_s, u"handleSegmentedControlAction(_:)"_s);
        return;
    }
    delegate->editorLocationTableViewCell(this, *dateType);
}
