#include "app/account/ShareDialog.h"
#include "app/account/SharePresenter.h"

#include "../../sync/SyncLoopFixture.h"
#include "support/LogCapture.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SharePresenterTest : public SyncLoopFixture {
protected:
    void SetUp() override {
        SyncLoopFixture::SetUp();
        SharePresenter::setSyncLoop(loop);
    }
    void TearDown() override {
        for (QWidget* dialog : {static_cast<QWidget*>(SharePresenter::shareDialog()),
                                static_cast<QWidget*>(SharePresenter::acceptInvitationDialog())}) {
            delete dialog;
        }
        SharePresenter::setSyncLoop(nullptr);
        SyncLoopFixture::TearDown();
    }
};

TEST_F(SharePresenterTest, ShowsOneSharingDialogJustBelowTheShareButton) {
    ASSERT_TRUE(runPass());
    QWidget window;
    auto* button = new QPushButton("Share", &window);
    button->move(40, 10);
    window.show();
    ASSERT_TRUE(SharePresenter::presentPrivateMasterSharingService(&window, button));
    ASSERT_TRUE(pumpUntil([] { return SharePresenter::shareDialog() != nullptr; }));
    ShareDialog* dialog = SharePresenter::shareDialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->pos(), button->mapToGlobal(QPoint(0, button->height())));

    EXPECT_TRUE(SharePresenter::presentPrivateMasterSharingService(&window, button));
    QCoreApplication::processEvents();
    EXPECT_EQ(SharePresenter::shareDialog(), dialog);
    EXPECT_FALSE(store().isLockedForSyncLoop());
}

TEST_F(SharePresenterTest, RefusesOutsideTheSharingStatusesAndPlacesItselfWithoutAnAnchor) {
    ASSERT_TRUE(runPass());
    LogCapture log;
    store().setStoreStatus(CloudKitStore::StoreStatus::busy);
    EXPECT_FALSE(SharePresenter::presentPrivateMasterSharingService(nullptr));
    EXPECT_TRUE(log.contains("Store status does not permit sharing"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(SharePresenter::shareDialog());

    store().setStoreStatus(CloudKitStore::StoreStatus::idle);
    EXPECT_TRUE(SharePresenter::presentPrivateMasterSharingService(nullptr));
    ASSERT_TRUE(pumpUntil([] { return SharePresenter::shareDialog() != nullptr; }));
    EXPECT_TRUE(log.contains("No anchoringView"));
}

TEST_F(SharePresenterTest, TheInvitationDialogNeedsTheStore) {
    EXPECT_TRUE(SharePresenter::presentAcceptInvitation(nullptr));
    ASSERT_TRUE(SharePresenter::acceptInvitationDialog());
    EXPECT_TRUE(SharePresenter::acceptInvitationDialog()->isVisible());
    delete SharePresenter::acceptInvitationDialog();
    SharePresenter::setSyncLoop(nullptr);
    EXPECT_FALSE(SharePresenter::presentAcceptInvitation(nullptr));
    EXPECT_FALSE(SharePresenter::acceptInvitationDialog());
}

}  // namespace
