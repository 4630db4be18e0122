#pragma once

// Opens the journal's sharing dialog (from the main window's share button or
// the cloud account dialog) and the dialog where the other parent accepts an
// invitation. One dialog of each kind at a time: asking again brings the
// open one forward. Opened from inside a modal dialog, they are modal too.
// Main thread.

#include <memory>

class QWidget;
class AcceptInvitationDialog;
class ShareDialog;
class SyncLoop;

class SharePresenter {
public:
    // The loop of the shared store; set once it is installed.
    static void setSyncLoop(const std::shared_ptr<SyncLoop>& loop);

    // Refetches the master record and its share, then shows the sharing
    // dialog just below the anchor (the share button), or where the window
    // system puts it without one ("No anchoringView"). False when nothing
    // will be shown: no loop, or a store status that does not permit sharing
    // ("Store status does not permit sharing"). A failed refetch logs "Error
    // refetching private masterRecord and share", asks for a pass and shows
    // nothing.
    static bool presentPrivateMasterSharingService(QWidget* parent, QWidget* anchor = nullptr);
    // Whether the sharing dialog can be shown now: a loop is installed and
    // its store can share (an account, synchronisation on, no pass running,
    // the journal's record in the cloud).
    static bool canPresentPrivateMasterSharingService();

    // Shows the dialog that accepts an invitation; false without a loop.
    static bool presentAcceptInvitation(QWidget* parent);

    // The open dialogs, if any.
    static ShareDialog* shareDialog();
    static AcceptInvitationDialog* acceptInvitationDialog();
};
