#include "app/editor/CustodyEventEditorPresenter.h"

#include "app/editor/EditorShareService.h"

#include "app/common/ApplicationUndoGroup.h"

#include <QApplication>
#include <QFileDialog>

CustodyEventEditorPresenter::CustodyEventEditorPresenter(CustodyEventEditorServices services)
    : m_services(std::move(services)) {
    if (!m_services.model.store) {
        m_ownStore = std::make_unique<CloudKitEditorStore>();
        m_services.model.store = m_ownStore.get();
    }
    if (!m_services.model.beep) {
        m_services.model.beep = [] { QApplication::beep(); };
    }
    if (!m_services.model.requestNotificationAuthorization) {
        // The desktop's notifications need no permission.
        m_services.model.requestNotificationAuthorization = [] {};
    }
    if (!m_services.share) {
        m_ownShare = std::make_unique<DesktopShareService>();
        m_services.share = m_ownShare.get();
    }
    if (!m_services.undoGroup) {
        m_services.undoGroup = &applicationUndoGroup();
    }
    m_services.presenter = this;
}

CustodyEventEditorPresenter::~CustodyEventEditorPresenter() {
    // The editors hold the services: they go first.
    for (CustodyEventViewController* editor : CustodyEventViewController::openEditors()) {
        if (CustodyEventWindow* window = editor->window()) {
            delete window;
        }
    }
}

bool CustodyEventEditorPresenter::beginPresentingInWindow(const CustodyEvent& event,
                                                          QWidget* parent) {
    return beginPresentingInWindowWithOptions(event, parent, {});
}

bool CustodyEventEditorPresenter::beginPresentingInWindowWithOptions(
    const CustodyEvent& event, QWidget* parent, const QList<StartupOption>& options) {
    return CustodyEventViewController::beginPresentingInWindow(event, parent, options, m_services);
}
