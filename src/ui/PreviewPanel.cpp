#include "ui/PreviewPanel.h"

#include "core/ApplicationFolders.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/UniformType.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

QPointer<PreviewPanel>& panelInstance() {
    static QPointer<PreviewPanel> panel;
    return panel;
}

// Pictures are shown at most this large, in points.
constexpr int maximumImageSide = 1024;

bool looksLikePDF(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.read(5) == QByteArrayLiteral("%PDF-");
}

}  // namespace

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("PreviewPanel"));
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    setMinimumSize(320, 240);
    resize(640, 720);
    m_stack = new QStackedWidget(this);
    m_emptyView = new QLabel(m_stack);
    m_emptyView->setAlignment(Qt::AlignCenter);
    m_emptyView->setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    m_imageView = new QLabel(m_stack);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    m_pdfDocument = new QPdfDocument(this);
    m_pdfView = new QPdfView(m_stack);
    m_pdfView->setDocument(m_pdfDocument);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    // The arrow keys page through the items, not through the document.
    m_pdfView->setFocusPolicy(Qt::NoFocus);
    m_stack->addWidget(m_emptyView);
    m_stack->addWidget(m_imageView);
    m_stack->addWidget(m_pdfView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    setFocusPolicy(Qt::StrongFocus);
}

PreviewPanel::~PreviewPanel() { endControl(); }

PreviewPanel* PreviewPanel::sharedPanel() {
    if (!panelInstance()) {
        panelInstance() = new PreviewPanel;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panelInstance(),
                         &QObject::deleteLater);
    }
    return panelInstance();
}

PreviewPanel* PreviewPanel::sharedPanelControlledBy(const QObject* controller) {
    PreviewPanel* panel = panelInstance();
    if (!panel || !controller || panel->m_controller != controller) {
        return nullptr;
    }
    return panel;
}

void PreviewPanel::setController(QObject* controller) {
    if (controller != m_controller) {
        endControl();
    }
    m_controller = controller;
}

void PreviewPanel::beginControl(QObject* controller, PreviewPanelDataSource* dataSource,
                                int index) {
    if (controller != m_controller || dataSource != m_dataSource) {
        endControl();
    }
    m_controller = controller;
    m_dataSource = dataSource;
    m_currentIndex = -1;
    setCurrentItemIndex(index);
}

void PreviewPanel::endControl() {
    // A controller that is gone takes its data source with it.
    PreviewPanelDataSource* dataSource = m_controller ? m_dataSource : nullptr;
    m_dataSource = nullptr;
    m_controller = nullptr;
    m_currentIndex = -1;
    showNothing();
    if (dataSource) {
        dataSource->endPreviewPanelControl(this);
    }
}

void PreviewPanel::setCurrentItemIndex(int index) {
    if (!m_controller || !m_dataSource || index < 0 ||
        index >= m_dataSource->numberOfPreviewItems(this)) {
        return;
    }
    m_currentIndex = index;
    reloadData();
}

void PreviewPanel::reloadData() {
    if (!m_controller || !m_dataSource || m_currentIndex < 0) {
        showNothing();
        return;
    }
    const QUrl url = m_dataSource->previewItemURL(this, m_currentIndex);
    showFile(url, url.fileName());
}

void PreviewPanel::present() {
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool PreviewPanel::showItem(const BlobItem& item) {
    const std::optional<QUrl> url = writePreviewFile(item);
    if (!url) {
        showNothing();
        return false;
    }
    showFile(*url, item.title);
    return m_shownKind != ShownKind::none;
}

void PreviewPanel::showFile(const QUrl& url, const QString& title) {
    setWindowTitle(title);
    m_shownURL = url;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) {
        showNothing();
        return;
    }
    m_pdfDocument->close();
    if (looksLikePDF(path) && m_pdfDocument->load(path) == QPdfDocument::Error::None &&
        m_pdfDocument->pageCount() > 0) {
        m_shownKind = ShownKind::pdf;
        m_stack->setCurrentWidget(m_pdfView);
        return;
    }
    m_pdfDocument->close();
    // Qt's allocation limit stays on: a picture that claims a huge size is
    // refused by the reader instead of exhausting memory.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maximumImageSide || size.height() > maximumImageSide)) {
        reader.setScaledSize(size.scaled(maximumImageSide, maximumImageSide, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        LOG_ERROR(QStringLiteral("Unable to read preview: ") + reader.errorString(),
                  QStringLiteral("showFile(_:)"));
        showNothing();
        m_shownURL = url;
        return;
    }
    m_imageView->setPixmap(QPixmap::fromImage(image));
    m_shownKind = ShownKind::image;
    m_stack->setCurrentWidget(m_imageView);
}

void PreviewPanel::showNothing() {
    m_shownKind = ShownKind::none;
    m_shownURL = QUrl();
    m_imageView->clear();
    m_pdfDocument->close();
    m_stack->setCurrentWidget(m_emptyView);
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            setCurrentItemIndex(m_currentIndex - 1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            setCurrentItemIndex(m_currentIndex + 1);
            return;
        case Qt::Key_Space:
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void PreviewPanel::closeEvent(QCloseEvent* event) {
    endControl();
    QWidget::closeEvent(event);
}

// MARK: - Files

QString fileNameFittingBytes(const QString& name, int maxBytes) {
    if (name.toUtf8().size() <= maxBytes) {
        return name;
    }
    QString base = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString candidate = name.mid(dot);
        // An extension that leaves no room for a name is part of the name.
        if (candidate.toUtf8().size() < maxBytes) {
            base = name.left(dot);
            extension = candidate;
        }
    }
    const qsizetype room = maxBytes - extension.toUtf8().size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype cut = 0;
    qsizetype bytes = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        const qsizetype next = bytes + base.mid(cut, position - cut).toUtf8().size();
        if (next > room) {
            break;
        }
        bytes = next;
        cut = position;
    }
    return base.left(cut) + extension;
}

std::optional<QUrl> writePreviewFile(const BlobItem& item) {
    const QString function = QStringLiteral("writePreviewFile(_:)");
    const std::optional<QUrl> folder =
        ApplicationFolders::customDirectoryURL(CustomDirectory::previewControllerItems);
    if (!folder) {
        LOG_ERROR(QStringLiteral("No previewControllerItems directory"), function);
        return std::nullopt;
    }
    QString subfolder = item.identifier;
    if (!ApplicationFolders::isSingleComponent(subfolder) || subfolder.startsWith(u'.') ||
        subfolder.toUtf8().size() > 255) {
        subfolder = QString::fromLatin1(
            QCryptographicHash::hash(item.identifier.toUtf8(), QCryptographicHash::Sha1).toHex());
    }
    // A title that is no usable file name ("..", "a/b", empty) previews under
    // a plain name with the attachment's extension.
    const QString extension =
        UniformType::preferredFilenameExtension(item.uniformTypeIdentifier).value_or(QString());
    const QString fallback = extension.isEmpty() ? QStringLiteral("attachment")
                                                 : QStringLiteral("attachment.") + extension;
    QString title = item.defaultFilename();
    if (title.isEmpty() || !ApplicationFolders::isSingleComponent(title) ||
        title.startsWith(QLatin1Char('.'))) {
        title = fallback;
    }
    const QString name = fileNameFittingBytes(title);
    const QString folderPath = folder->toLocalFile() + QLatin1Char('/') + subfolder;
    if (!QDir().mkpath(folderPath)) {
        LOG_ERROR(QStringLiteral("Unable to save file"), function);
        return std::nullopt;
    }
    const QString path = folderPath + QLatin1Char('/') + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(item.data) != item.data.size() ||
        !file.commit()) {
        LOG_ERROR(QStringLiteral("Unable to save file"), function);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

void removePreviewFiles() {
    ApplicationFolders::removeFiles(CustomDirectory::previewControllerItems);
}
