#pragma once

// The way into the event editor for the rest of the application: the shell,
// the calendar, the source list and the timelines hold a
// CustodyEventPresenter; the executable makes this one. It opens one window
// per event (a second request brings the open one to the front) and hands
// every editor the same services: the store, the link opener, the review
// request, the share service, the main window and the undo group.

#include "app/editor/CustodyEventViewController.h"

#include <memory>

class CustodyEventEditorPresenter : public CustodyEventPresenter {
public:
    // Missing services get their defaults: the shared store, the desktop's
    // share service, the application's undo group and QApplication's beep.
    explicit CustodyEventEditorPresenter(CustodyEventEditorServices services);
    ~CustodyEventEditorPresenter() override;

    bool beginPresentingInWindow(const CustodyEvent& event, QWidget* parent) override;
    bool beginPresentingInWindowWithOptions(const CustodyEvent& event, QWidget* parent,
                                            const QList<StartupOption>& options) override;

    const CustodyEventEditorServices& services() const { return m_services; }

private:
    std::unique_ptr<CustodyEventEditorStore> m_ownStore;
    std::unique_ptr<EditorShareService> m_ownShare;
    CustodyEventEditorServices m_services;
};
