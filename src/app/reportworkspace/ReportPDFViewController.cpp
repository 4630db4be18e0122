#include "app/reportworkspace/ReportPDFViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/NotificationCenter.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// --- spinner ------------------------------------------------------------------

ReportProgressIndicator::ReportProgressIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(localized(QStringLiteral("RENDERING REPORT")));
    resize(sizeHint());
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ReportProgressIndicator::startAnimation() {
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void ReportProgressIndicator::stopAnimation() { m_timer.stop(); }

void ReportProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    QColor color = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < 12; ++spoke) {
        color.setAlphaF(0.15 + 0.85 * ((spoke - m_step + 12) % 12) / 11.0);
        painter.setPen(QPen(color, radius / 5.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(30);
    }
}

// --- pane ---------------------------------------------------------------------------

namespace {

QLabel* makeAlertLabel(bool bold) {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setForegroundRole(QPalette::WindowText);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

ReportPDFViewController::ReportPDFViewController(ReportWorkspaceSources sources, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources)) {
    m_sources.fillMissing();
    setAccessibleName(localized(QStringLiteral("REPORT PREVIEW")));
    setMinimumSize(400, 400);
    m_document = new QPdfDocument(this);
    m_pdfView = new QPdfView(this);
    m_pdfView->setAccessibleName(localized(QStringLiteral("REPORT PREVIEW")));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setPageSpacing(14);
    m_pdfView->setDocumentMargins(QMargins(14, 14, 14, 14));
    m_pdfView->setMinimumSize(400, 400);
    m_pdfView->setBackgroundRole(QPalette::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pdfView);

    m_alertContainer = new QWidget(this);
    m_alertTitleTextField = makeAlertLabel(true);
    m_alertBodyTextField = makeAlertLabel(false);
    auto* stack = new QVBoxLayout(m_alertContainer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(m_alertTitleTextField);
    stack->addWidget(m_alertBodyTextField);
    m_alertContainer->hide();

    m_progressIndicator = new ReportProgressIndicator(this);
    m_progressIndicator->hide();

    updatePDFView();
    updateAlertContainer();
    updateProgressIndicatorView();
    QPointer<ReportPDFViewController> self(this);
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        BackgroundServiceStore::reportDidChangeNotification(),
        [self](const foundation::Notification&) {
            if (self) {
                self->handleReportDidChange();
            }
        });
}

ReportPDFViewController::~ReportPDFViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void ReportPDFViewController::handleReportDidChange() {
    updatePDFView();
    updateAlertContainer();
    updateProgressIndicatorView();
}

void ReportPDFViewController::updatePDFView() {
    if (!m_pdfView || !m_document) {
        LOG_ERROR(QStringLiteral("No pdfView"), QStringLiteral("updatePDFView()"));
        return;
    }
    const std::optional<QUrl> url = m_sources.report().renderedReportURL();
    const std::optional<QString> path = url ? std::optional(url->toLocalFile()) : std::nullopt;
    if (path && isVisible() && m_loadedPath == path &&
        m_document->status() == QPdfDocument::Status::Ready) {
        return;
    }
    m_pdfView->setDocument(nullptr);
    m_document->close();
    m_loadedPath.reset();
    if (!path) {
        return;
    }
    // A file that is not a readable PDF leaves the pane empty.
    if (m_document->load(*path) == QPdfDocument::Error::None) {
        m_loadedPath = path;
        m_pdfView->setDocument(m_document);
    } else {
        m_document->close();
    }
}

std::optional<ReportPDFViewController::Alert> ReportPDFViewController::alert(
    const ReportRenderResult& result) {
    if (result.renderInProgress) {
        return std::nullopt;
    }
    if (!result.error) {
        if (result.pageCount > 0) {
            return std::nullopt;
        }
        return Alert{localized(QStringLiteral("NO CONTENT")),
                     localized(QStringLiteral(
                         "TO GENERATE A REPORT PLEASE ADJUST SETTINGS OR INPUT ADDITIONAL DATA"))};
    }
    switch (*result.error) {
        case ReportRenderError::pageLimitReached:
            return Alert{
                localized(QStringLiteral("PAGE LIMIT EXCEEDED")),
                localized(
                    QStringLiteral("THE TOTAL LENGTH OF THE REPORT MUST NOT EXCEED [COUNT] PAGES"),
                    {{QStringLiteral("[COUNT]"), QString::number(pageLimit)}}) +
                    QStringLiteral(" ") +
                    localized(QStringLiteral("PLEASE ADJUST YOUR REPORTING SETTINGS"))};
        case ReportRenderError::setupRequired:
            return Alert{localized(QStringLiteral("SETUP REQUIRED")),
                         localized(QStringLiteral(
                             "TO GENERATE A REPORT, PLEASE DEFINE YOUR REPORTING SETTINGS"))};
        case ReportRenderError::cancelled:
            // A new rendering follows.
            return std::nullopt;
        // A failed rendering must not look like an empty report.
        case ReportRenderError::unableToCreateCGContext:
            return Alert{localized(QStringLiteral("REPORT NOT RENDERED")),
                         localized(QStringLiteral("THE REPORT PAGES COULD NOT BE DRAWN"))};
        case ReportRenderError::fileManagerFailure:
            return Alert{localized(QStringLiteral("REPORT NOT RENDERED")),
                         localized(QStringLiteral("THE REPORT FILE COULD NOT BE WRITTEN"))};
        case ReportRenderError::noPersistentStore:
            return Alert{localized(QStringLiteral("REPORT NOT RENDERED")),
                         localized(QStringLiteral("THE JOURNAL IS NOT OPEN YET"))};
        case ReportRenderError::unableToSplitContent:
            return Alert{localized(QStringLiteral("REPORT NOT RENDERED")),
                         localized(QStringLiteral("SOME CONTENT DOES NOT FIT ON A REPORT PAGE"))};
    }
    return std::nullopt;
}

void ReportPDFViewController::updateAlertContainer() {
    const QString function = QStringLiteral("updateAlertContainer()");
    if (!m_alertContainer) {
        LOG_ERROR(QStringLiteral("No alertContainer"), function);
        return;
    }
    if (!m_alertTitleTextField) {
        LOG_ERROR(QStringLiteral("No alertTitleTextField"), function);
        return;
    }
    if (!m_alertBodyTextField) {
        LOG_ERROR(QStringLiteral("No alertBodyTextField"), function);
        return;
    }
    const std::optional<Alert> shown = alert(m_sources.report().result);
    m_alertContainer->setVisible(shown.has_value());
    if (!shown) {
        return;
    }
    m_alertTitleTextField->setText(shown->title);
    m_alertTitleTextField->setAccessibleName(shown->title);
    m_alertBodyTextField->setText(shown->text);
    m_alertBodyTextField->setAccessibleName(shown->text);
    m_alertContainer->setAccessibleName(shown->title);
    m_alertContainer->setAccessibleDescription(shown->text);
    layoutOverlays();
    m_alertContainer->raise();
}

void ReportPDFViewController::updateProgressIndicatorView() {
    if (!m_progressIndicator) {
        LOG_ERROR(QStringLiteral("No progressIndicator"),
                  QStringLiteral("updateProgressIndicatorView()"));
        return;
    }
    if (m_sources.report().result.renderInProgress) {
        m_progressIndicator->show();
        m_progressIndicator->raise();
        m_progressIndicator->startAnimation();
    } else {
        m_progressIndicator->hide();
        m_progressIndicator->stopAnimation();
    }
}

void ReportPDFViewController::layoutOverlays() {
    if (m_alertContainer) {
        const int width = std::max(0, std::min(300, this->width() - 40));
        const int height = std::min(m_alertContainer->layout()->heightForWidth(width) > 0
                                        ? m_alertContainer->layout()->heightForWidth(width)
                                        : m_alertContainer->sizeHint().height(),
                                    std::max(0, this->height() - 40));
        m_alertContainer->setGeometry((this->width() - width) / 2, (this->height() - height) / 2,
                                      width, height);
    }
    if (m_progressIndicator) {
        const QSize size = m_progressIndicator->sizeHint();
        m_progressIndicator->setGeometry((width() - size.width()) / 2,
                                         (height() - size.height()) / 2, size.width(),
                                         size.height());
    }
}

void ReportPDFViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void ReportPDFViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_pdfView && m_document) {
        m_pdfView->setDocument(nullptr);
        m_document->close();
        m_loadedPath.reset();
    }
}

void ReportPDFViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updatePDFView();
    layoutOverlays();
}
