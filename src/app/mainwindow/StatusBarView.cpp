#include "app/mainwindow/StatusBarView.h"

#include "app/common/AppLinks.h"

#include "core/Localization.h"
#include "ui/InterfaceAppearance.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int iconSize = 10;  // points

// The template image in the colour of the label text.
QPixmap tinted(const QImage& image, const QColor& color, qreal devicePixelRatio) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    painter.end();
    QPixmap pixmap =
        QPixmap::fromImage(result.scaled(QSize(iconSize, iconSize) * devicePixelRatio,
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace

StatusBarView::StatusBarView(StatusBarServices services, QWidget* parent)
    : QFrame(parent),
      m_services(std::move(services)),
      m_statusImageView(new QLabel(this)),
      m_statusTextField(new QLabel(this)),
      m_actionButton(new QPushButton(this)),
      m_contactSupportButton(new QPushButton(this)) {
    if (!m_services.urlOpener) {
        m_ownOpener = std::make_unique<DesktopUrlOpener>();
        m_services.urlOpener = m_ownOpener.get();
    }
    if (!m_services.snapshot) {
        const SettingsStore settings = m_services.store;
        m_services.snapshot = [settings] {
            return SyncStatusSnapshot::of(CloudKitStore::shared(), settings);
        };
    }
    setObjectName(QStringLiteral("statusBarView"));
    setAccessibleName(localized(QStringLiteral("SYNCHRONIZATION STATUS")));
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_statusImageView->setObjectName(QStringLiteral("statusImageView"));
    m_statusTextField->setObjectName(QStringLiteral("statusTextField"));
    m_statusTextField->setTextFormat(Qt::PlainText);
    m_statusTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_contactSupportButton->setObjectName(QStringLiteral("contactSupportButton"));
    // The buttons keep to the right also when there is no sentence.
    for (QPushButton* button : {m_actionButton, m_contactSupportButton}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    row->addWidget(m_statusImageView);
    row->addWidget(m_statusTextField, 1);
    row->addStretch(0);
    row->addWidget(m_actionButton);
    row->addWidget(m_contactSupportButton);

    // Start: nothing shown but "CONTACT SUPPORT" until the first update.
    m_statusTextField->clear();
    m_statusTextField->hide();
    m_statusImageView->clear();
    m_statusImageView->hide();
    m_actionButton->setText(QString());
    m_actionButton->hide();
    m_contactSupportButton->setText(localized(QStringLiteral("CONTACT SUPPORT")));
    m_contactSupportButton->show();
    connect(m_contactSupportButton, &QPushButton::clicked, this,
            [this] { handleContactSupport(); });
    connect(m_actionButton, &QPushButton::clicked, this, [this] { performAction(); });
    updateContent();
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(),
        [this](const foundation::Notification&) { updateContent(); });
    // Changes set aside from the upload are told with the transfer progress.
    m_transferObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::transferProgressDidChangeNotification(),
        [this](const foundation::Notification&) { updateContent(); });
}

StatusBarView::~StatusBarView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
    foundation::NotificationCenter::defaultCenter().removeObserver(m_transferObserver);
}

QColor StatusBarView::backgroundColor() const {
    return statusBackground(m_message.color, palette());
}

void StatusBarView::updateContent() {
    m_message = syncStatusMessage(m_services.snapshot());
    update();
    m_statusTextField->setText(m_message.text);
    m_statusTextField->setToolTip(m_message.text);
    m_statusTextField->setVisible(!m_message.text.isEmpty());
    if (m_message.image.isNull()) {
        m_statusImageView->clear();
    } else {
        m_statusImageView->setPixmap(
            tinted(m_message.image, palette().color(QPalette::WindowText), devicePixelRatioF()));
    }
    m_statusImageView->setVisible(!m_message.image.isNull());
    m_actionButton->setText(localized(m_message.actionTitleKey));
    m_actionButton->show();
}

void StatusBarView::performAction() {
    switch (m_message.action) {
        case SyncStatusAction::showUserGuide:
            handleShowUserGuide();
            return;
        case SyncStatusAction::fixIssue:
            handleFixIssue();
            return;
        case SyncStatusAction::openAppStore:
            handleOpenAppStore();
            return;
    }
}

void StatusBarView::handleShowUserGuide() {
    m_services.urlOpener->openUrl(appLinkURL(AppLink::supportPage, m_services.store));
}

void StatusBarView::handleFixIssue() {
    if (!m_services.preferences ||
        !m_services.preferences->beginPresentingInWindow(window(), QStringLiteral("cloudSync"))) {
        beep();
    }
}

void StatusBarView::handleOpenAppStore() {
    // Linux has no desktop application store: the download page stands for it.
    m_services.urlOpener->openUrl(appLinkURL(AppLink::downloadPage, m_services.store));
}

void StatusBarView::handleContactSupport() {
    if (!m_services.composeSupportEmail) {
        beep();
        return;
    }
    m_services.composeSupportEmail();
}

void StatusBarView::beep() {
    if (m_services.beep) {
        m_services.beep();
    } else {
        QApplication::beep();
    }
}

void StatusBarView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        const QColor color = backgroundColor();
        painter.fillRect(rect(), color);
        painter.setPen(color);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QFrame::paintEvent(event);
}

void StatusBarView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        syncAppearanceWithPalette(QApplication::palette());
        updateContent();
    }
    QFrame::changeEvent(event);
}
