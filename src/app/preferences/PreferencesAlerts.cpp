#include "app/preferences/PreferencesAlerts.h"

#include <QApplication>
#include <QPushButton>

int runModalAlert(QWidget* parent, const PreferencesAlert& alert, QPointer<QMessageBox>& running) {
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(alert.icon);
    // Messages carry names other users chose: shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    box.setAccessibleName(alert.message);
    QList<QPushButton*> buttons;
    for (qsizetype index = 0; index < alert.buttons.size(); ++index) {
        const QMessageBox::ButtonRole role =
            index == 0 ? QMessageBox::AcceptRole
                       : (index == alert.buttons.size() - 1 ? QMessageBox::RejectRole
                                                            : QMessageBox::DestructiveRole);
        QPushButton* button = box.addButton(alert.buttons[index], role);
        button->setAccessibleName(alert.buttons[index]);
        buttons.append(button);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.front());
        box.setEscapeButton(buttons.back());
    }
    running = &box;
    box.exec();
    running = nullptr;
    return static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

bool abortModalAlert(const QPointer<QMessageBox>& running) {
    if (!running || QApplication::activeModalWidget() != running.data()) {
        return false;
    }
    // done() with a code of its own: no button counts as clicked.
    running->done(-1);
    return true;
}
