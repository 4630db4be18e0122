#pragma once

// The report window: the settings pane and the PDF preview side by side in
// a splitter that cannot be collapsed by dragging (only the setup button
// hides the settings), a toolbar with setup, a flexible space, save, print
// and export, and no minimise button. At most one is open; presenting again
// brings it forward, whatever screen it is on. It closes with the main
// window and, while it is the active window, supplies the Print menu item.
//
// Save writes a copy of the rendered report through a window-modal file
// dialog opened in the Downloads folder; the copy goes through a QSaveFile
// in the chosen folder, so an existing file there is replaced only by a
// complete copy, and a failure keeps it and tells the user why. Print opens
// a window-modal print dialog and draws each page scaled down to fit (never
// up), turned when page and paper differ in orientation. Export offers the
// ShareMenu under its button.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"
#include "app/reportworkspace/ReportPDFViewController.h"
#include "app/reportworkspace/ReportSettingsViewController.h"
#include "app/reportworkspace/ReportWorkspaceSources.h"

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <optional>

class ReportViewController : public QMainWindow,
                             public ClosableWhenMainWindowCloses,
                             public PrintableContentController {
    Q_OBJECT
public:
    enum class ToolbarElement { setup, separator, save, print, exportReport };

    // "ReportViewController.Toolbar"
    static QString toolbarIdentifier();
    // "setup", "separator", "save", "print", "export".
    static QString rawValue(ToolbarElement element);

    // Fronts the open report window, or builds one on the screen (the
    // primary screen when none is given).
    static ReportViewController* beginPresentingInWindow(QScreen* screen,
                                                         const ReportWorkspaceSources& sources);
    // The open report window; none when none is open.
    static ReportViewController* openWindow();
    // 0.7 × 0.95 of the available area, 100 points inside its right edge and
    // 2.5 % of its height below its top.
    static QRect windowFrame(const QRect& availableGeometry);

    explicit ReportViewController(ReportWorkspaceSources sources, QWidget* parent = nullptr);
    ~ReportViewController() override;

    ReportSettingsViewController* settingsViewController() const { return m_settings; }
    ReportPDFViewController* pdfViewController() const { return m_preview; }
    QSplitter* splitView() const { return m_split; }
    QToolBar* toolbar() const { return m_toolbar; }
    QToolButton* toolbarButton(ToolbarElement element) const;
    QUndoStack* undoStack() const { return m_undoStack; }
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }

    std::optional<QUrl> renderedReportURL() const override;
    void handlePrintReport() override;
    void closeWithMainWindow() override;

    void handleToggleSettingsSplitViewItem();
    // Opens the save dialog on the window.
    void handleSaveReport();
    void handleExportReport(QObject* sender);
    void handleReportDidChange();
    void updateToolbarItem(ToolbarElement element);

    // The folder and name the save dialog proposes.
    static QString proposedSaveFolder();
    static QString proposedSaveFileName();
    // Writes a complete copy of the rendered report to the path; on failure
    // the file there is kept, "Unable to save file" is printed and an alert
    // says why. False when nothing was saved.
    bool saveReport(const QString& destination);
    // Draws every page of the rendered report on the printer; false (after
    // "No exportableReportURL" or "No pdfCocument") when there is none.
    bool printReport(QPrinter& printer);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    QToolButton* makeButton(ToolbarElement element, const QString& key, const QString& themeIcon,
                            const QString& fallbackImage);
    void showAlert(const QString& text);

    ReportWorkspaceSources m_sources;
    QPointer<QUndoStack> m_undoStack;
    ReportSettingsViewController* m_settings;
    QPointer<ReportPDFViewController> m_preview;
    QPointer<QSplitter> m_split;
    QPointer<QToolBar> m_toolbar;
    QPointer<QAction> m_undo;
    QPointer<QAction> m_redo;
    quint64 m_observer = 0;
    bool m_closed = false;
};

// Opens the report window for the shell's report command.
class ReportWindowPresenter : public WindowPresenter {
public:
    explicit ReportWindowPresenter(ReportWorkspaceSources sources = {});
    bool beginPresentingInWindow(QWidget* parent) override;

private:
    ReportWorkspaceSources m_sources;
};
