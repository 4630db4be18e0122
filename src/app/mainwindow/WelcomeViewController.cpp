#include "app/mainwindow/WelcomeViewController.h"

#include "app/common/AppLinks.h"

#include "core/CustodyPerson.h"
#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "ui/InterfaceHelpers.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int contentWidth = 440;

QLabel* makeLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// Keeps its place in the layout while hidden, so the window does not jump
// when a pass starts or ends.
void keepSpaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

bool WelcomeViewController::needsPersonsSetup(CloudKitStore& store) {
    if (store.custodyEventCount(EventScope::all, std::nullopt) != 0) {
        return false;
    }
    // Without a context the store logs "Unable to get persistent context" and
    // answers no persons.
    const std::vector<CustodyPerson> persons = store.persons(PersonScope::primary);
    return caregivers(persons).empty() || ::children(persons).empty();
}

QList<WelcomeViewController*> WelcomeViewController::existingControllers() {
    QList<WelcomeViewController*> controllers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* controller = qobject_cast<WelcomeViewController*>(window);
        if (controller && controller->m_isOpen) {
            controllers << controller;
        }
    }
    return controllers;
}

WelcomeViewController* WelcomeViewController::newWindow(WelcomeServices services) {
    return new WelcomeViewController(std::move(services));
}

WelcomeViewController* WelcomeViewController::beginPresentingInWindow(WelcomeServices services,
                                                                      QWidget* parent) {
    const QList<WelcomeViewController*> existing = existingControllers();
    WelcomeViewController* window = existing.isEmpty() ? nullptr : existing.front();
    if (!window) {
        window = newWindow(std::move(services));
        const QRect area = parent ? parent->frameGeometry()
                           : QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->availableGeometry()
                               : QRect();
        if (area.isValid()) {
            QRect frame(QPoint(0, 0), window->sizeHint());
            frame.moveCenter(area.center());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

WelcomeViewController::WelcomeViewController(WelcomeServices services)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_services(std::move(services)),
      m_welcomeTitleTextField(makeLabel(this, "welcomeTitleTextField")),
      m_welcomeSubtitleTextField(makeLabel(this, "welcomeSubtitleTextField")),
      m_messageTextField(makeLabel(this, "messageTextField")),
      m_syncProgressIndicator(new QProgressBar(this)),
      m_syncTitleTextField(makeLabel(this, "syncTitleTextField")),
      m_tertiaryButton(new QPushButton(this)),
      m_sendFeedbackButton(new QPushButton(this)),
      m_primaryButton(new QPushButton(this)) {
    if (!m_services.urlOpener) {
        m_ownOpener = std::make_unique<DesktopUrlOpener>();
        m_services.urlOpener = m_ownOpener.get();
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(QStringLiteral("welcomeWindow"));
    setWindowTitle(localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")));

    QFont titleFont = m_welcomeTitleTextField->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    titleFont.setBold(true);
    m_welcomeTitleTextField->setFont(titleFont);
    QFont subtitleFont = m_welcomeSubtitleTextField->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 1.25);
    m_welcomeSubtitleTextField->setFont(subtitleFont);

    m_syncProgressIndicator->setObjectName(QStringLiteral("syncProgressIndicator"));
    m_syncProgressIndicator->setRange(0, 0);  // indeterminate: it turns while shown
    m_syncProgressIndicator->setTextVisible(false);
    m_syncProgressIndicator->setFixedWidth(120);
    m_syncTitleTextField->setWordWrap(false);
    m_syncTitleTextField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keepSpaceWhenHidden(m_syncProgressIndicator);
    keepSpaceWhenHidden(m_syncTitleTextField);

    m_tertiaryButton->setObjectName(QStringLiteral("tertiaryButton"));
    m_sendFeedbackButton->setObjectName(QStringLiteral("sendFeedbackButton"));
    m_primaryButton->setObjectName(QStringLiteral("primaryButton"));
    // Return presses the primary button, whichever button has the focus.
    m_tertiaryButton->setAutoDefault(false);
    m_sendFeedbackButton->setAutoDefault(false);
    m_primaryButton->setAutoDefault(true);
    m_primaryButton->setDefault(true);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(30, 28, 30, 20);
    column->setSpacing(12);
    m_messageTextField->setFixedWidth(contentWidth);
    column->addWidget(m_welcomeTitleTextField);
    column->addWidget(m_welcomeSubtitleTextField);
    column->addSpacing(8);
    column->addWidget(m_messageTextField);
    auto* syncRow = new QHBoxLayout;
    syncRow->addStretch(1);
    syncRow->addWidget(m_syncProgressIndicator);
    syncRow->addWidget(m_syncTitleTextField);
    syncRow->addStretch(1);
    column->addLayout(syncRow);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_tertiaryButton);
    buttons->addWidget(m_sendFeedbackButton);
    buttons->addStretch(1);
    buttons->addWidget(m_primaryButton);
    column->addLayout(buttons);

    // Loading.
    m_lastPersistentContentChangeToken = store().persistentContentChangeToken();
    m_shouldPromptToSetupPersons = needsPersonsSetup(store());
    m_welcomeSubtitleTextField->setText(
        localized(QStringLiteral("THANK YOU FOR DOWNLOADING CORVINTA 2")));
    m_tertiaryButton->setText(localized(QStringLiteral("USER GUIDE")));
    connect(m_tertiaryButton, &QPushButton::clicked, this, [this] { handleShowUserGuide(); });
    m_sendFeedbackButton->setText(localized(QStringLiteral("CONTACT SUPPORT")));
    connect(m_sendFeedbackButton, &QPushButton::clicked, this, [this] { handleContactSupport(); });
    connect(m_primaryButton, &QPushButton::clicked, this, [this] { performPrimaryAction(); });
    m_syncTitleTextField->setText(localized(QStringLiteral("CHECKING ICLOUD")));
    m_syncProgressIndicator->setAccessibleName(m_syncTitleTextField->text());
    updateContent();
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleCloudKitStoreDidChange(); });
}

WelcomeViewController::~WelcomeViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

CloudKitStore& WelcomeViewController::store() const {
    return m_services.store ? *m_services.store : CloudKitStore::shared();
}

void WelcomeViewController::updateContent() {
    m_welcomeTitleTextField->setText(localized(QStringLiteral("WELCOME!")));
    if (m_shouldPromptToSetupPersons) {
        m_messageTextField->setText(
            localized(QStringLiteral("START BY DEFINING PROFILES / MESSAGE")));
        m_primaryButton->setText(localized(QStringLiteral("SETUP PERSONS")));
        m_primaryAction = PrimaryAction::setupPersons;
    } else {
        m_messageTextField->setText(localized(QStringLiteral("CORVINTA USES ICLOUD / MESSAGE")));
        m_primaryButton->setText(localized(QStringLiteral("DISMISS/CONTINUE")));
        m_primaryAction = PrimaryAction::dismiss;
    }
    const bool busy = store().isLockedForSyncLoop();
    m_syncProgressIndicator->setVisible(busy);
    m_syncTitleTextField->setVisible(busy);
    m_primaryButton->setEnabled(!busy);
}

void WelcomeViewController::handleCloudKitStoreDidChange() {
    const QString token = store().persistentContentChangeToken();
    if (m_lastPersistentContentChangeToken != token) {
        m_lastPersistentContentChangeToken = token;
        m_shouldPromptToSetupPersons = needsPersonsSetup(store());
    }
    updateContent();
}

void WelcomeViewController::performPrimaryAction() {
    switch (m_primaryAction) {
        case PrimaryAction::setupPersons:
            handleSetupPersons();
            return;
        case PrimaryAction::dismiss:
            handleContinue();
            return;
    }
}

void WelcomeViewController::handleShowUserGuide() {
    m_services.urlOpener->openUrl(appLinkURL(AppLink::supportPage, m_services.settings));
}

void WelcomeViewController::handleContactSupport() {
    if (!m_services.composeSupportEmail) {
        beep();
        return;
    }
    m_services.composeSupportEmail();
}

void WelcomeViewController::handleSetupPersons() {
    // The welcome window stays open.
    if (!m_services.persons || !m_services.persons->beginPresentingInWindow(this)) {
        beep();
    }
}

void WelcomeViewController::handleContinue() { close(); }

void WelcomeViewController::closeWithMainWindow() { close(); }

void WelcomeViewController::reject() { close(); }

void WelcomeViewController::closeEvent(QCloseEvent* event) {
    // QDialog's own close handling would ask reject(), which closes again.
    m_isOpen = false;
    event->accept();
}

void WelcomeViewController::beep() {
    if (m_services.beep) {
        m_services.beep();
    } else {
        QApplication::beep();
    }
}

bool WelcomeWindowPresenter::needsPersonsSetup() const {
    return WelcomeViewController::needsPersonsSetup(m_services.store ? *m_services.store
                                                                     : CloudKitStore::shared());
}

bool WelcomeWindowPresenter::beginPresentingInWindow(QWidget* parent) {
    return WelcomeViewController::beginPresentingInWindow(m_services, parent) != nullptr;
}
