#pragma once

// The question that gives the program access to the device calendars: a
// window-modal question over the window the user works in, naming the
// folder of calendars the program will read and write, with "Allow" and
// "Don't Allow". The answer is kept as the calendar access status.
//
// install() makes it the event store's access prompt, and also what the
// store shows when the user asks for access again after "Don't Allow" (the
// desktop has no privacy settings of its own for calendars): asked again
// and allowed, the status changes and the calendars are read at once.

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace DeviceCalendarAccessPrompt {

// Shows the question over the parent (application-modal without one) and
// answers true for "Allow". While it is open, the observer, when set, is
// told about the question (tests answer it there).
bool ask(QWidget* parent, const QString& calendarsFolder);
void setQuestionObserverForTesting(std::function<void(QMessageBox*)> observer);

// The window a question belongs to: the active modal dialog, else the
// active window, else none.
QWidget* questionParent();

// Installs the prompt and the second asking into the event store.
void install();

}  // namespace DeviceCalendarAccessPrompt
