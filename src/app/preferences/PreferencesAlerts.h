#pragma once

// The confirmation alerts of the preference panes and the export rule
// editor: application-modal message boxes whose buttons are given in order,
// the first one confirming and the last one answering Escape. A pane keeps
// the alert it runs, so that a synchronisation pass can end it.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

struct PreferencesAlert {
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString message;
    QString informativeText;
    // Titles, already localised; the first confirms, the last cancels.
    QStringList buttons;
};

// Runs the alert modally and answers the index of the button pressed, or -1
// when the alert ended without one (see abortModalAlert).
int runModalAlert(QWidget* parent, const PreferencesAlert& alert, QPointer<QMessageBox>& running);

// Ends the alert when it is the application's modal window; its run then
// answers -1. False when it is not.
bool abortModalAlert(const QPointer<QMessageBox>& running);
