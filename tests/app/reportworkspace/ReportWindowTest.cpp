// The report window driven as the user drives it: the preview's states, the
// toolbar that follows the rendered report, the single window, saving,
// printing, the keyboard and the accessible names.

#include "app/reportworkspace/ReportViewController.h"
#include "app/reportworkspace/ReportWorkspaceFixture.h"

#include "support/LogCapture.h"

#include "core/Localization.h"
#include "services/BackgroundServiceStore.h"
#include "ui/PlainTableViewCells.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace reportworkspacetest;

// A PDF of the given number of A4 pages, each with its number.
QString writePdf(const QString& path, int pages, bool landscape = false) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(page + 1));
        painter.fillRect(QRectF(72, 100, 300, 200), QColor(0x2E, 0x86, 0xC1));
    }
    painter.end();
    return path;
}

void postReportChange() {
    foundation::NotificationCenter::defaultCenter().post(
        BackgroundServiceStore::reportDidChangeNotification());
}

class ReportWindowTest : public ::testing::Test {
protected:
    Workspace workspace;
    QString reportPath;

    void SetUp() override {
        workspace.storeSettings(customIntervalOnly());
        reportPath = writePdf(workspace.folder.filePath("REPORT.pdf"), 3);
    }
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<ReportViewController*>(window)) {
                window->close();
            }
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void rendered(int pages = 3, std::optional<ReportRenderError> error = std::nullopt,
                  bool inProgress = false, bool withURL = true) {
        workspace.report.result = ReportRenderResult{inProgress, pages, error};
        workspace.report.url =
            withURL ? std::optional(QUrl::fromLocalFile(reportPath)) : std::nullopt;
        postReportChange();
    }
    ReportViewController* present(QScreen* screen = nullptr) {
        ReportViewController* window =
            ReportViewController::beginPresentingInWindow(screen, workspace.sources());
        QApplication::processEvents();
        return window;
    }
};

TEST_F(ReportWindowTest, ThePreviewShowsEachStateOfTheRendering) {
    using E = ReportRenderError;
    struct Case {
        const char* name;
        bool inProgress;
        int pages;
        std::optional<E> error;
        bool withURL;
        bool document;
        const char* alertTitle;  // null: no alert
        bool spinner;
    };
    const Case cases[] = {
        {"rendering, pages shown", true, 3, std::nullopt, true, true, nullptr, true},
        {"rendering with an error", true, 0, E::pageLimitReached, true, false, nullptr, true},
        {"done", false, 3, std::nullopt, true, true, nullptr, false},
        {"pages without a file", false, 3, std::nullopt, false, false, nullptr, false},
        {"no pages", false, 0, std::nullopt, true, false, "NO CONTENT", false},
        {"page limit", false, 0, E::pageLimitReached, false, false, "PAGE LIMIT EXCEEDED", false},
        {"setup", false, 0, E::setupRequired, false, false, "SETUP REQUIRED", false},
        {"cancelled", false, 0, E::cancelled, false, false, nullptr, false},
        {"no context", false, 0, E::unableToCreateCGContext, false, false, "REPORT NOT RENDERED",
         false},
        {"file failure", false, 0, E::fileManagerFailure, false, false, "REPORT NOT RENDERED",
         false},
        {"no store", false, 0, E::noPersistentStore, false, false, "REPORT NOT RENDERED", false},
        {"split", false, 0, E::unableToSplitContent, false, false, "REPORT NOT RENDERED", false},
    };
    ReportPDFViewController preview(workspace.sources());
    preview.resize(600, 500);
    preview.show();
    for (const Case& state : cases) {
        rendered(state.pages, state.error, state.inProgress, state.withURL);
        EXPECT_EQ(preview.pdfView()->document() != nullptr, state.document) << state.name;
        EXPECT_EQ(preview.alertContainer()->isVisibleTo(&preview), state.alertTitle != nullptr)
            << state.name;
        if (state.alertTitle) {
            EXPECT_EQ(preview.alertTitleTextField()->text(), localized(state.alertTitle))
                << state.name;
            EXPECT_EQ(preview.alertContainer()->accessibleName(), localized(state.alertTitle));
            EXPECT_FALSE(preview.alertBodyTextField()->text().isEmpty());
            EXPECT_LE(preview.alertContainer()->width(), 300);
        }
        EXPECT_EQ(preview.progressIndicator()->isVisibleTo(&preview), state.spinner) << state.name;
        EXPECT_EQ(preview.progressIndicator()->isAnimating(), state.spinner) << state.name;
    }
    rendered(3);
    ASSERT_TRUE(preview.pdfView()->document());
    EXPECT_EQ(preview.pdfView()->document()->pageCount(), 3);
    const auto limit = ReportPDFViewController::alert({false, 0, E::pageLimitReached});
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->text,
              "The total length of the report must not exceed 200 pages. Please adjust "
              "your reporting settings.");
    // Narrow panes keep the message 20 points from each side.
    preview.resize(400, 400);
    rendered(0);
    EXPECT_LE(preview.alertContainer()->width(), 360);
    // Hiding the pane closes the document.
    rendered(3);
    ASSERT_TRUE(preview.pdfView()->document());
    preview.hide();
    EXPECT_FALSE(preview.pdfView()->document());
}

TEST_F(ReportWindowTest, AFileThatIsNoPdfLeavesThePreviewEmpty) {
    QFile broken(reportPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("%PDF-1.4 truncated");
    broken.close();
    ReportPDFViewController preview(workspace.sources());
    rendered(3);
    EXPECT_FALSE(preview.pdfView()->document());
    EXPECT_FALSE(preview.alertContainer()->isVisibleTo(&preview));
    LogCapture log;
    ReportViewController window(workspace.sources());
    window.handlePrintReport();
    EXPECT_TRUE(log.contains("No pdfCocument"));
}

TEST_F(ReportWindowTest, PresentingTwiceGivesOneWindowPlacedByItsScreen) {
    EXPECT_EQ(ReportViewController::windowFrame(QRect(50, 30, 1000, 800)),
              QRect(250, 50, 700, 760));
    ReportViewController* first = present();
    ASSERT_TRUE(first);
    const QRect frame =
        ReportViewController::windowFrame(QGuiApplication::primaryScreen()->availableGeometry());
    // The width grows to what both panes need on a small screen.
    EXPECT_EQ(first->width(), std::max(frame.width(), first->minimumSizeHint().width()));
    EXPECT_EQ(first->height(), frame.height());
    EXPECT_EQ(first->pos(), frame.topLeft());
    EXPECT_EQ(present(), first);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(first->splitView()->childrenCollapsible());
    EXPECT_EQ(first->windowTitle(), localized("REPORT"));

    // Closing with the main window: the next presentation builds a new one.
    first->closeWithMainWindow();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ReportViewController* second = present();
    EXPECT_TRUE(second);
    EXPECT_EQ(ReportViewController::openWindow(), second);
}

TEST_F(ReportWindowTest, TheToolbarAndThePrintItemFollowTheRenderedReport) {
    int printableChanges = 0;
    const auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        PrintableContentController::printableContentDidChangeNotification(),
        [&printableChanges](const foundation::Notification&) { ++printableChanges; });
    ReportViewController* window = present();
    using T = ReportViewController::ToolbarElement;
    const auto enabled = [window] {
        return std::vector<bool>{window->toolbarButton(T::save)->isEnabled(),
                                 window->toolbarButton(T::print)->isEnabled(),
                                 window->toolbarButton(T::exportReport)->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    rendered(3);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(dynamic_cast<PrintableContentController*>(static_cast<QWidget*>(window))
                    ->renderedReportURL());
    rendered(3, std::nullopt, false, false);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    rendered(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    rendered(3, ReportRenderError::setupRequired);
    EXPECT_FALSE(window->renderedReportURL());
    rendered(3, std::nullopt, true);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(printableChanges, 5);
    foundation::NotificationCenter::defaultCenter().removeObserver(observer);

    // Tool tips and accessible names are the keys' texts.
    for (const auto& [element, key] : {std::pair{T::setup, "SETUP"},
                                       {T::save, "SAVE AS PDF"},
                                       {T::print, "PRINT"},
                                       {T::exportReport, "EXPORT"}}) {
        EXPECT_EQ(window->toolbarButton(element)->toolTip(), localized(key));
        EXPECT_EQ(window->toolbarButton(element)->accessibleName(), localized(key));
    }
    // Only the setup button hides the settings.
    QWidget* settings = window->settingsViewController()->view();
    QTest::mouseClick(window->toolbarButton(T::setup), Qt::LeftButton);
    EXPECT_TRUE(settings->isHidden());
    QTest::mouseClick(window->toolbarButton(T::setup), Qt::LeftButton);
    EXPECT_FALSE(settings->isHidden());
}

TEST_F(ReportWindowTest, SavingWritesACompleteCopyAndKeepsTheOldFileOnFailure) {
    rendered(3);
    ReportViewController* window = present();
    // The dialog opens on the window, in Downloads, with the report's name.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QTest::mousePress(window->toolbarButton(ReportViewController::ToolbarElement::save),
                      Qt::LeftButton);
    QApplication::processEvents();
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("ReportSaveDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(
        dialog->directory().absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), localized("REPORT") + ".pdf");
    dialog->reject();

    // Over an existing file: replaced by a byte-for-byte copy.
    QTemporaryDir target;
    const QString destination = target.filePath("Report for mediator.pdf");
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old report");
    old.close();
    ASSERT_TRUE(window->saveReport(destination));
    QFile source(reportPath);
    QFile copy(destination);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
    copy.close();

    // The rendered file gone: the copy saved before stays, the user is told.
    source.seek(0);
    const QByteArray saved = source.readAll();
    source.close();
    ASSERT_TRUE(QFile::rename(reportPath, reportPath + ".moved"));
    LogCapture log;
    EXPECT_FALSE(window->saveReport(destination));
    EXPECT_TRUE(log.contains("Unable to save file\n"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), saved);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"Report for mediator.pdf"});
    // A folder that is missing fails the same way.
    EXPECT_FALSE(window->saveReport(target.filePath("missing/REPORT.pdf")));
    ASSERT_TRUE(QFile::rename(reportPath + ".moved", reportPath));
    auto* alert = window->findChild<QMessageBox*>(QStringLiteral("ReportSaveAlert"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alert->text().startsWith(localized("THE REPORT COULD NOT BE SAVED.")));
    // The text may name a file: never read as markup.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);

    // The report gone while the dialog was open.
    rendered(0);
    log.clear();
    EXPECT_FALSE(window->saveReport(destination));
    EXPECT_TRUE(log.contains("No exportableReportURL\n"));
}

TEST_F(ReportWindowTest, PrintingDrawsEveryPageIntoTheFile) {
    rendered(3);
    ReportViewController* window = present();
    window->handlePrintReport();
    auto* dialog = window->findChild<QPrintDialog*>(QStringLiteral("ReportPrintDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();

    for (const bool landscapePaper : {false, true}) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(landscapePaper ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QString output = workspace.folder.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(output);
        ASSERT_TRUE(window->printReport(printer));
        QPdfDocument printed;
        ASSERT_EQ(printed.load(output), QPdfDocument::Error::None);
        EXPECT_EQ(printed.pageCount(), 3);
    }
    rendered(0);
    LogCapture log;
    QPrinter printer;
    EXPECT_FALSE(window->printReport(printer));
    EXPECT_TRUE(log.contains("No exportableReportURL"));
}

TEST_F(ReportWindowTest, TheKeyboardWalksTogglesAndUndoes) {
    workspace.persons = {person("A", "Anna", CustodyPersonType::caregiver),
                         person("M", "Mia", CustodyPersonType::child)};
    ReportViewController* window = present();
    QApplication::setActiveWindow(window);
    ReportSettingsViewController* pane = window->settingsViewController();
    auto* anna = qobject_cast<ButtonTableViewCell*>(pane->existingCell("caregiver"));
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->genericButton->accessibleName(), "Anna");
    anna->genericButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(anna->genericButton, Qt::Key_Space);
    EXPECT_EQ(workspace.storedSettings().deselectedCaregivers, QStringList{"A"});
    EXPECT_EQ(window->undoAction()->text(),
              localized("UNDO") + " " + localized("CHANGE CAREGIVERS"));

    // Tab goes on to the next row's control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_TRUE(next);
    EXPECT_NE(next, anna->genericButton.data());
    EXPECT_EQ(pane->detailsTableView()->rowForView(next),
              pane->detailsTableView()->rowForView(anna) + 2);

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(
        workspace.storedSettings().deselectedCaregivers.value_or(QStringList()).contains("A"));
    anna = qobject_cast<ButtonTableViewCell*>(pane->existingCell("caregiver"));
    EXPECT_EQ(anna->genericButton->isChecked(), true);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(workspace.storedSettings().deselectedCaregivers, QStringList{"A"});

    // A chapter switch with Space.
    auto* chapter =
        qobject_cast<SeparatorSwitchTableViewCell*>(pane->existingCell("calendarSeparator"));
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->switchView->accessibleName(), localized("CUSTODY CALENDAR"));
    chapter->switchView->setFocus();
    QTest::keyClick(chapter->switchView, Qt::Key_Space);
    EXPECT_EQ(workspace.storedSettings().calendarOff, true);
    auto* layout = qobject_cast<PopUpButtonTableViewCell*>(pane->existingCell("calendarLayout"));
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->valuePopUpButton->isEnabled());
    EXPECT_EQ(layout->valuePopUpButton->accessibleName(), localized("LAYOUT"));
}

TEST_F(ReportWindowTest, PopUpsApplyEvenTheShownItemAndPickersStayOpen) {
    workspace.calendars = {calendar("local/a", "Family"), calendar("local/w", "Work")};
    ReportViewController* window = present();
    QApplication::setActiveWindow(window);
    ReportSettingsViewController* pane = window->settingsViewController();
    auto* portraits =
        qobject_cast<PopUpButtonTableViewCell*>(pane->existingCell("headerPortraitStyle"));
    ASSERT_TRUE(portraits);
    const int shown = portraits->valuePopUpButton->currentIndex();
    emit portraits->valuePopUpButton->activated(shown);
    EXPECT_EQ(window->undoStack()->count(), 1);
    EXPECT_EQ(workspace.settingsNotifications, 1);

    auto* calendars =
        qobject_cast<SegmentedControlTableViewCell*>(pane->existingCell("otherEventsCalendars"));
    ASSERT_TRUE(calendars);
    QMenu* menu = calendars->segmentedControl->menu(0);
    ASSERT_TRUE(menu);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(pane->managedOpenMenu(), menu);
    QMenu* account = menu->actions().value(0) ? menu->actions().value(0)->menu() : nullptr;
    ASSERT_TRUE(account);
    account->popup(QPoint(0, 0));
    QApplication::processEvents();
    account->setActiveAction(account->actions().value(0));
    QTest::keyClick(account, Qt::Key_Space);
    EXPECT_TRUE(account->isVisible());
    EXPECT_EQ(workspace.storedSettings().otherEventsCalendarIdentifiers, QStringList{"local/a"});
    EXPECT_EQ(calendars->segmentedControl->label(0),
              localized("%d SYSTEM CALENDAR(S)").replace("%d", "1"));
    // The same store token keeps the menu open; Escape closes it.
    pane->editor()->handleCloudKitStoreDidChange();
    EXPECT_TRUE(account->isVisible());
    QTest::keyClick(account, Qt::Key_Escape);
    EXPECT_FALSE(account->isVisible());
    menu->close();

    // The factors picker ticks with Space and stays open.
    emit qobject_cast<PopUpButtonTableViewCell*>(pane->existingCell("timelineLayout"))
        ->valuePopUpButton->activated(1);
    auto* tags =
        qobject_cast<SegmentedControlTableViewCell*>(pane->existingCell("bestInterestTags"));
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->segmentedControl->isEnabled());
    QMenu* picker = tags->segmentedControl->menu(0);
    ASSERT_TRUE(picker);
    picker->popup(QPoint(0, 0));
    QApplication::processEvents();
    picker->setActiveAction(picker->actions().value(0));
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(workspace.storedSettings()
                  .deselectedBestInterestsTags.value_or(std::vector<BestInterestTag>{})
                  .size(),
              1u);
    EXPECT_EQ(tags->segmentedControl->label(0), localized("%d FACTOR(S)").replace("%d", "26"));
    picker->close();
}

TEST_F(ReportWindowTest, APersonClickRedrawsEveryRowOfThatPerson) {
    // A child's own record and the other parent's shared copy of it.
    workspace.persons = {person("a", "Anna", CustodyPersonType::child, {"a", "b"}),
                         person("b", "Anna", CustodyPersonType::child, {"a", "b"})};
    ReportViewController* window = present();
    ReportSettingsViewController* pane = window->settingsViewController();
    std::vector<QAbstractButton*> boxes;
    for (size_t row = 0; row < pane->contentArray.size(); ++row) {
        if (pane->contentArray[row]->itemIdentifier == "beneficiary") {
            auto* cell = qobject_cast<ButtonTableViewCell*>(
                pane->detailsTableView()->existingView(int(row), 0));
            ASSERT_TRUE(cell);
            boxes.push_back(cell->genericButton);
        }
    }
    ASSERT_EQ(boxes.size(), 2u);
    QTest::mouseClick(boxes[0], Qt::LeftButton);
    EXPECT_EQ(workspace.storedSettings().deselectedBeneficiaries, QStringList{"a"});
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    QTest::mouseClick(boxes[1], Qt::LeftButton);
    EXPECT_EQ(workspace.storedSettings().deselectedBeneficiaries, QStringList{});
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
}

}  // namespace
