#include "app/reportworkspace/ReportViewController.h"

#include "ui/InterfaceHelpers.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "services/BackgroundServiceStore.h"
#include "ui/ShareMenu.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

#include <cmath>

namespace {

const char* elementProperty = "reportToolbarElement";

// Pages are drawn from pictures of at most this resolution.
constexpr double printImageDotsPerInch = 200;

// The theme's icon, else the bundled drawing in the palette's text colour.
QIcon toolbarIcon(const QString& themeIcon, const QString& fallbackImage, const QPalette& palette) {
    if (QIcon::hasThemeIcon(themeIcon)) {
        return QIcon::fromTheme(themeIcon);
    }
    QImage image = QIcon(fallbackImage).pixmap(QSize(32, 32)).toImage();
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), palette.color(QPalette::ButtonText));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QString ReportViewController::toolbarIdentifier() {
    return QStringLiteral("ReportViewController.Toolbar");
}

QString ReportViewController::rawValue(ToolbarElement element) {
    switch (element) {
        case ToolbarElement::setup:
            return QStringLiteral("setup");
        case ToolbarElement::separator:
            return QStringLiteral("separator");
        case ToolbarElement::save:
            return QStringLiteral("save");
        case ToolbarElement::print:
            return QStringLiteral("print");
        case ToolbarElement::exportReport:
            return QStringLiteral("export");
    }
    return {};
}

QRect ReportViewController::windowFrame(const QRect& available) {
    const int width = int(std::lround(0.7 * available.width()));
    const int height = int(std::lround(0.95 * available.height()));
    const int x = available.x() + available.width() - 100 - width;
    const int y = available.y() + int(std::lround(0.025 * available.height()));
    return {x, y, width, height};
}

ReportViewController* ReportViewController::openWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* report = qobject_cast<ReportViewController*>(window);
            report && !report->m_closed) {
            return report;
        }
    }
    return nullptr;
}

ReportViewController* ReportViewController::beginPresentingInWindow(
    QScreen* screen, const ReportWorkspaceSources& sources) {
    ReportViewController* window = openWindow();
    if (!window) {
        window = new ReportViewController(sources);
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen) {
            const QRect frame = windowFrame(screen->availableGeometry());
            window->resize(frame.size());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

ReportViewController::ReportViewController(ReportWorkspaceSources sources, QWidget* parent)
    : QMainWindow(parent), m_sources(std::move(sources)) {
    m_sources.fillMissing();
    setAttribute(Qt::WA_DeleteOnClose);
    // No minimise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowFullscreenButtonHint);
    setWindowTitle(localized(QStringLiteral("REPORT")));
    setAccessibleName(localized(QStringLiteral("REPORT")));

    m_undoStack = new QUndoStack(this);
    m_undo = m_undoStack->createUndoAction(this, localized(QStringLiteral("UNDO")));
    m_undo->setShortcuts(undoKeySequences());
    m_redo = m_undoStack->createRedoAction(this, localized(QStringLiteral("REDO")));
    m_redo->setShortcuts(redoKeySequences());
    for (QAction* action : {m_undo.data(), m_redo.data()}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
    QMenu* edit = menuBar()->addMenu(localized(QStringLiteral("&EDIT")));
    edit->addAction(m_undo);
    edit->addAction(m_redo);

    m_settings = new ReportSettingsViewController(m_sources, this);
    m_settings->editor()->setUndoStack(m_undoStack);
    m_settings->viewDidLoad();
    m_preview = new ReportPDFViewController(m_sources);

    m_split = new QSplitter(Qt::Horizontal);
    m_split->setAccessibleName(localized(QStringLiteral("REPORT")));
    m_split->addWidget(m_settings->view());
    m_split->addWidget(m_preview);
    m_split->setChildrenCollapsible(false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    setCentralWidget(m_split);
    buildToolbar();

    QPointer<ReportViewController> self(this);
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        BackgroundServiceStore::reportDidChangeNotification(),
        [self](const foundation::Notification&) {
            if (self) {
                self->handleReportDidChange();
            }
        });
}

ReportViewController::~ReportViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

QToolButton* ReportViewController::makeButton(ToolbarElement element, const QString& key,
                                              const QString& themeIcon,
                                              const QString& fallbackImage) {
    auto* button = new QToolButton;
    const QString text = localized(key);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setObjectName(rawValue(element));
    button->setProperty(elementProperty, int(element));
    button->setFocusPolicy(Qt::TabFocus);
    if (!themeIcon.isEmpty()) {
        const QIcon icon = toolbarIcon(themeIcon, fallbackImage, palette());
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    m_toolbar->addWidget(button);
    return button;
}

void ReportViewController::buildToolbar() {
    m_toolbar = addToolBar(toolbarIdentifier());
    m_toolbar->setObjectName(toolbarIdentifier());
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setIconSize(QSize(22, 22));
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    QToolButton* setup =
        makeButton(ToolbarElement::setup, QStringLiteral("SETUP"), QStringLiteral("sidebar-show"),
                   QStringLiteral(":/images/Report_Setup.svg"));
    connect(setup, &QToolButton::clicked, this, [this] { handleToggleSettingsSplitViewItem(); });
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(space);
    const bool enabled = renderedReportURL().has_value();
    // Save, print and export act when pressed; the press then ends, so the
    // button is not left down behind the dialog.
    const auto onPress = [this](QToolButton* button, auto action) {
        button->setEnabled(renderedReportURL().has_value());
        connect(button, &QToolButton::pressed, this, [this, button, action] {
            QMetaObject::invokeMethod(
                this,
                [this, button, action] {
                    if (button) {
                        button->setDown(false);
                    }
                    action(button);
                },
                Qt::QueuedConnection);
        });
    };
    QToolButton* save =
        makeButton(ToolbarElement::save, QStringLiteral("SAVE AS PDF"), QString(), QString());
    onPress(save, [this](QToolButton*) { handleSaveReport(); });
    QToolButton* print =
        makeButton(ToolbarElement::print, QStringLiteral("PRINT"), QStringLiteral("document-print"),
                   QStringLiteral(":/images/Report_Print.svg"));
    onPress(print, [this](QToolButton*) { handlePrintReport(); });
    QToolButton* exportButton =
        makeButton(ToolbarElement::exportReport, QStringLiteral("EXPORT"),
                   QStringLiteral("document-send"), QStringLiteral(":/images/Report_Export.svg"));
    onPress(exportButton, [this](QToolButton* button) { handleExportReport(button); });
    Q_UNUSED(enabled);
}

QToolButton* ReportViewController::toolbarButton(ToolbarElement element) const {
    if (!m_toolbar) {
        return nullptr;
    }
    for (QToolButton* button : m_toolbar->findChildren<QToolButton*>()) {
        if (button->property(elementProperty).isValid() &&
            button->property(elementProperty).toInt() == int(element)) {
            return button;
        }
    }
    return nullptr;
}

std::optional<QUrl> ReportViewController::renderedReportURL() const {
    return m_sources.report().renderedReportURL();
}

void ReportViewController::closeWithMainWindow() { close(); }

void ReportViewController::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        m_closed = true;
    }
}

void ReportViewController::handleReportDidChange() {
    updateToolbarItem(ToolbarElement::save);
    updateToolbarItem(ToolbarElement::print);
    updateToolbarItem(ToolbarElement::exportReport);
    foundation::NotificationCenter::defaultCenter().post(
        PrintableContentController::printableContentDidChangeNotification());
}

void ReportViewController::updateToolbarItem(ToolbarElement element) {
    const QString function = QStringLiteral("updateToolbarItem(_:)");
    if (element == ToolbarElement::setup || element == ToolbarElement::separator) {
        LOG_ERROR(QStringLiteral("Unsupported element: ") + rawValue(element), function);
        return;
    }
    QToolButton* button = toolbarButton(element);
    if (!button) {
        LOG_ERROR(QStringLiteral("No toolbarItem"), function);
        return;
    }
    button->setEnabled(renderedReportURL().has_value());
}

void ReportViewController::handleToggleSettingsSplitViewItem() {
    QWidget* pane = m_settings ? m_settings->view() : nullptr;
    if (!pane || !m_split || m_split->indexOf(pane) < 0) {
        LOG_ERROR(QStringLiteral("No report settings splitViewItem"),
                  QStringLiteral("handleToggleSettingsSplitViewItem(_:)"));
        return;
    }
    pane->setVisible(pane->isHidden());
}

QString ReportViewController::proposedSaveFolder() { return savePanelFolder(); }

QString ReportViewController::proposedSaveFileName() {
    return localized(QStringLiteral("REPORT")) + QStringLiteral(".pdf");
}

void ReportViewController::handleSaveReport() {
    const QString function = QStringLiteral("handleSaveReport(_:)");
    if (!renderedReportURL()) {
        LOG_ERROR(QStringLiteral("Report export not allowed"), function);
        return;
    }
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("ReportSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(proposedSaveFolder());
    dialog->selectFile(proposedSaveFileName());
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { saveReport(path); });
    dialog->open();
}

void ReportViewController::showAlert(const QString& text) {
    auto* alert = new QMessageBox(QMessageBox::Warning, localized(QStringLiteral("REPORT")), text,
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("ReportSaveAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

bool ReportViewController::saveReport(const QString& destination) {
    const std::optional<QUrl> url = renderedReportURL();
    if (!url) {
        printLine(QStringLiteral("No exportableReportURL"));
        return false;
    }
    // The copy goes to a temporary file beside the destination and replaces
    // what is there only once it is complete.
    QFile source(url->toLocalFile());
    QSaveFile target(destination);
    QString reason;
    if (!source.open(QIODevice::ReadOnly)) {
        reason = source.errorString();
    } else if (!target.open(QIODevice::WriteOnly)) {
        reason = target.errorString();
    } else {
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 16);
            if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
                reason = chunk.isEmpty() ? source.errorString() : target.errorString();
                break;
            }
        }
        if (reason.isEmpty() && !target.commit()) {
            reason = target.errorString();
        }
    }
    if (reason.isEmpty()) {
        return true;
    }
    target.cancelWriting();
    printLine(QStringLiteral("Unable to save file"));
    showAlert(localized(QStringLiteral("THE REPORT COULD NOT BE SAVED.")) + QStringLiteral("\n\n") +
              reason);
    return false;
}

void ReportViewController::handlePrintReport() {
    const QString function = QStringLiteral("handlePrintReport(_:)");
    const std::optional<QUrl> url = renderedReportURL();
    if (!url) {
        LOG_ERROR(QStringLiteral("No exportableReportURL"), function);
        return;
    }
    {
        QPdfDocument probe;
        if (probe.load(url->toLocalFile()) != QPdfDocument::Error::None || probe.pageCount() < 1) {
            LOG_ERROR(QStringLiteral("No pdfCocument"), function);
            return;
        }
    }
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer, this);
    dialog->setObjectName(QStringLiteral("ReportPrintDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, printer] { printReport(*printer); });
    connect(dialog, &QDialog::finished, this, [dialog, printer] {
        dialog->deleteLater();
        QMetaObject::invokeMethod(
            qApp, [printer] { delete printer; }, Qt::QueuedConnection);
    });
    dialog->open();
}

bool ReportViewController::printReport(QPrinter& printer) {
    const QString function = QStringLiteral("handlePrintReport(_:)");
    const std::optional<QUrl> url = renderedReportURL();
    if (!url) {
        LOG_ERROR(QStringLiteral("No exportableReportURL"), function);
        return false;
    }
    QPdfDocument document;
    if (document.load(url->toLocalFile()) != QPdfDocument::Error::None ||
        document.pageCount() < 1) {
        LOG_ERROR(QStringLiteral("No pdfCocument"), function);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        LOG_ERROR(QStringLiteral("No printOperation"), function);
        return false;
    }
    const double resolution = printer.resolution();
    const QSizeF paper = printer.pageLayout().paintRectPixels(int(resolution)).size();
    const double pixelsPerPoint = resolution / 72.0;
    const double imageScale = std::min(1.0, printImageDotsPerInch / resolution);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) {
            printer.newPage();
        }
        const QSizeF size = document.pagePointSize(page) * pixelsPerPoint;
        const bool pageLandscape = size.width() > size.height();
        const bool paperLandscape = paper.width() > paper.height();
        const bool turned = pageLandscape != paperLandscape;
        const QSizeF placed = turned ? size.transposed() : size;
        // Scaled down to fit, never up.
        const double scale =
            std::min({1.0, paper.width() / placed.width(), paper.height() / placed.height()});
        const QSizeF drawn = size * scale;
        const QImage image = document.render(
            page, QSize(std::max(1, int(std::lround(drawn.width() * imageScale))),
                        std::max(1, int(std::lround(drawn.height() * imageScale)))));
        painter.save();
        painter.translate(paper.width() / 2, paper.height() / 2);
        if (turned) {
            painter.rotate(90);
        }
        painter.drawImage(
            QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()), image);
        painter.restore();
    }
    painter.end();
    return true;
}

void ReportViewController::handleExportReport(QObject* sender) {
    const QString function = QStringLiteral("handleExportReport(_:)");
    const std::optional<QUrl> url = renderedReportURL();
    if (!url) {
        LOG_ERROR(QStringLiteral("No exportableReportURL"), function);
        return;
    }
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"), function);
        return;
    }
    auto* menu = new ShareMenu(*url, {}, this);
    menu->setObjectName(QStringLiteral("ReportShareMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// --- presenter ------------------------------------------------------------------------

ReportWindowPresenter::ReportWindowPresenter(ReportWorkspaceSources sources)
    : m_sources(std::move(sources)) {}

bool ReportWindowPresenter::beginPresentingInWindow(QWidget* parent) {
    ReportViewController::beginPresentingInWindow(parent ? parent->screen() : nullptr, m_sources);
    return true;
}
