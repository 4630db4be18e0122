/*
 * Base row cell: configure passes the filling to the controller when it is a
 * TableViewCellDynamicConfigurator, and setEmphasized tracks the selected look, signalling only on
 * a real change.
 */
#include "ui/GenericTableViewCell.h"

GenericTableViewCell::GenericTableViewCell(QWidget* parent) : QWidget(parent) {}

GenericTableViewCell::~GenericTableViewCell() = default;

void GenericTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* configurator = dynamic_cast<TableViewCellDynamicConfigurator*>(controller)) {
        configurator->configureCell(this, item);
    }
}

QWidget* GenericTableViewCell::dynamicKeyView(QWidget*) { return nullptr; }

void GenericTableViewCell::setEmphasized(bool emphasized) {
    if (m_emphasized == emphasized) {
        return;
    }
    m_emphasized = emphasized;
    emit emphasisChanged(emphasized);
}
