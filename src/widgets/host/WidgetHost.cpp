#include "widgets/host/WidgetHost.h"

#include "core/AppGroupContainer.h"
#include "core/Localization.h"
#include "payloads/WidgetPayload.h"
#include "platform/foundation/Log.h"

#include "platform/usernotifications/SessionBus.h"
#include "platform/usernotifications/WidgetCenter.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

const QString calendarKind = QStringLiteral("tovquel.calendar-widget");
const QString remindersKind = QStringLiteral("tovquel.reminders-widget");

QString fileStamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
           QString::number(info.size()) + QLatin1Char('/') +
           QString::number(info.birthTime().toMSecsSinceEpoch()) + QLatin1Char('/') +
           QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

}  // namespace

WidgetHost::WidgetHost(WidgetPlugins& plugins, WidgetInstanceStore store, QObject* parent)
    : QObject(parent), m_plugins(plugins), m_store(std::move(store)) {
    m_urlHandler = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &WidgetHost::checkPayloadFiles);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &WidgetHost::checkPayloadFiles);
}

WidgetHost::~WidgetHost() {
    usernotifications::sessionBus().disconnect(
        QString(), usernotifications::WidgetCenter::objectPath(),
        usernotifications::WidgetCenter::interfaceName(),
        usernotifications::WidgetCenter::signalName(), this, SLOT(onReloadTimelines(QString)));
    m_windows.clear();
    m_controllers.clear();
    delete m_gallery;
}

QString WidgetHost::payloadFileName(const QString& kind) {
    if (kind == calendarKind) {
        return CalendarWidgetPayload::fileName();
    }
    if (kind == remindersKind) {
        return RemindersWidgetPayload::fileName();
    }
    return {};
}

void WidgetHost::start(bool showWindows) {
    m_showWindows = showWindows;
    usernotifications::sessionBus().connect(
        QString(), usernotifications::WidgetCenter::objectPath(),
        usernotifications::WidgetCenter::interfaceName(),
        usernotifications::WidgetCenter::signalName(), this, SLOT(onReloadTimelines(QString)));
    watchGroupFolder();
    m_instances = m_store.load();
    // Widgets of plug-ins that are gone stay stored but are not shown.
    for (const WidgetInstance& instance : m_instances) {
        startInstance(instance, showWindows);
    }
}

void WidgetHost::showGalleryIfEmpty() {
    if (m_showWindows && m_windows.empty()) {
        showGallery();
    }
}

QPoint WidgetHost::newWidgetPosition(widgetkit::WidgetFamily family) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    std::vector<QRect> placed;
    // Stored places count too: a widget whose plug-in is gone keeps its place.
    for (const WidgetInstance& instance : m_instances) {
        if (instance.position) {
            placed.emplace_back(*instance.position,
                                widgetkit::hostDisplaySize(instance.family).toSize());
        }
    }
    for (const auto& [identifier, window] : m_windows) {
        placed.push_back(window->frameGeometry());
    }
    return freePosition(widgetkit::hostDisplaySize(family).toSize(), available, placed);
}

QPoint WidgetHost::freePosition(const QSize& size, const QRect& available,
                                const std::vector<QRect>& placed) {
    constexpr int screenMargin = 24;
    constexpr int spacing = 16;
    // The stored file may hold any number of widgets; beyond this many on the
    // screen there is no free place worth the search.
    constexpr size_t mostConsidered = 256;

    std::vector<QRect> others;
    for (const QRect& rect : placed) {
        if (others.size() < mostConsidered && rect.intersects(available) &&
            std::find(others.begin(), others.end(), rect) == others.end()) {
            others.push_back(rect);
        }
    }
    const QRect withMargins =
        available.adjusted(screenMargin, screenMargin, -(screenMargin + 1), -screenMargin);
    std::vector<QRect> spaced;
    for (const QRect& rect : others) {
        spaced.push_back(rect.adjusted(-spacing, -spacing, spacing, spacing));
    }
    // The first corner, rightmost first and then from the top, where the
    // widget lies inside the area and meets no obstacle. A free place pushed
    // up and right as far as it goes ends against the area's top or right
    // edge or an obstacle's bottom or left edge, so those are the corners to
    // try.
    const auto firstFree = [&size](const QRect& area,
                                   const std::vector<QRect>& obstacles) -> std::optional<QPoint> {
        std::vector<int> lefts{area.right() + 1 - size.width()};
        std::vector<int> tops{area.top()};
        for (const QRect& obstacle : obstacles) {
            lefts.push_back(obstacle.left() - size.width());
            tops.push_back(obstacle.bottom() + 1);
        }
        std::sort(lefts.begin(), lefts.end(), std::greater<>());
        lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        for (const int left : lefts) {
            for (const int top : tops) {
                const QRect candidate(QPoint(left, top), size);
                if (area.contains(candidate) &&
                    std::none_of(obstacles.begin(), obstacles.end(),
                                 [&](const QRect& o) { return o.intersects(candidate); })) {
                    return candidate.topLeft();
                }
            }
        }
        return std::nullopt;
    };
    if (const auto spacedOut = firstFree(withMargins, spaced)) {
        return *spacedOut;
    }
    if (const auto anywhere = firstFree(available, others)) {
        return *anywhere;
    }
    // No free place: down and to the left from the first corner, in steps,
    // wrapping inside the available geometry, until no other widget starts
    // there.
    const int columns = std::max(1, available.width() - size.width() + 1);
    const int rows = std::max(1, available.height() - size.height() + 1);
    const int right = available.left() + columns - 1;
    const int firstX = std::clamp(withMargins.right() + 1 - size.width(), available.left(), right);
    const int firstY = std::clamp(withMargins.top(), available.top(), available.top() + rows - 1);
    QPoint corner(firstX, firstY);
    for (size_t step = 1; step <= others.size(); ++step) {
        if (std::none_of(others.begin(), others.end(),
                         [&](const QRect& o) { return o.topLeft() == corner; })) {
            break;
        }
        const int offset = int(step) * screenMargin;
        corner = QPoint(
            available.left() + ((firstX - available.left() - offset) % columns + columns) % columns,
            available.top() + (firstY - available.top() + offset) % rows);
    }
    return corner;
}

void WidgetHost::watchGroupFolder() {
    const std::optional<QUrl> folder = AppGroupContainer::containerURL(
        PersistentWidgetPayload<CalendarWidgetPayload>::appGroupIdentifier());
    if (!folder) {
        return;
    }
    m_groupFolder = folder->toLocalFile();
    m_watcher.addPath(m_groupFolder);
    for (const QString& kind : {calendarKind, remindersKind}) {
        const QString path = m_groupFolder + QLatin1Char('/') + payloadFileName(kind);
        m_fileStamps.insert(kind, fileStamp(path));
        if (QFileInfo::exists(path)) {
            m_watcher.addPath(path);
        }
    }
}

void WidgetHost::checkPayloadFiles() {
    if (m_groupFolder.isEmpty()) {
        return;
    }
    for (const QString& kind : {calendarKind, remindersKind}) {
        const QString path = m_groupFolder + QLatin1Char('/') + payloadFileName(kind);
        const QString stamp = fileStamp(path);
        // A replaced file is a new file: watch it again.
        if (!stamp.isEmpty() && !m_watcher.files().contains(path)) {
            m_watcher.addPath(path);
        }
        if (stamp != m_fileStamps.value(kind)) {
            m_fileStamps.insert(kind, stamp);
            reloadTimelines(kind);
        }
    }
}

void WidgetHost::onReloadTimelines(const QString& kind) {
    // The application writes the file before it signals; the stamp keeps the
    // watcher from asking a second time for the same write.
    if (const QString name = payloadFileName(kind); !name.isEmpty() && !m_groupFolder.isEmpty()) {
        m_fileStamps.insert(kind, fileStamp(m_groupFolder + QLatin1Char('/') + name));
    }
    reloadTimelines(kind);
}

std::vector<qreal> WidgetHost::screenScales() {
    std::vector<qreal> scales;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const qreal scale = screen->devicePixelRatio();
        if (std::find(scales.begin(), scales.end(), scale) == scales.end()) {
            scales.push_back(scale);
        }
    }
    return scales;
}

widgetkit::WidgetEnvironment WidgetHost::environment() const {
    widgetkit::WidgetEnvironment environment;
    const QScreen* screen = QGuiApplication::primaryScreen();
    environment.displayScale = screen ? screen->devicePixelRatio() : 1.0;
    environment.hostGeneration = m_hostGeneration;
    return environment;
}

widgetkit::TimelineProviderContext WidgetHost::context(const WidgetInstance& instance) const {
    return {instance.family, widgetkit::hostDisplaySize(instance.family), screenScales(), false};
}

void WidgetHost::startInstance(const WidgetInstance& instance, bool showWindow) {
    const LoadedWidgetPlugin* loaded = m_plugins.find(instance.kind);
    if (!loaded) {
        return;
    }
    auto controller = std::make_unique<WidgetTimelineController>(
        loaded->plugin, instance.configuration, context(instance));
    WidgetTimelineController* raw = controller.get();
    m_controllers[instance.identifier] = std::move(controller);
    raw->reload();
    if (!showWindow) {
        return;
    }
    auto window = std::make_unique<WidgetWindow>(instance, loaded->plugin, raw, environment(),
                                                 [this](const QUrl& url) { openURL(url); });
    const QString identifier = instance.identifier;
    connect(window.get(), &WidgetWindow::configureRequested, this,
            [this, identifier] { configure(identifier); });
    connect(window.get(), &WidgetWindow::removeRequested, this,
            [this, identifier] { removeInstance(identifier); });
    connect(window.get(), &WidgetWindow::galleryRequested, this, &WidgetHost::showGallery);
    connect(window.get(), &WidgetWindow::moved, this, [this, identifier](QPoint position) {
        for (WidgetInstance& stored : m_instances) {
            if (stored.identifier == identifier) {
                stored.position = position;
            }
        }
        saveInstances();
    });
    window->show();
    m_windows[identifier] = std::move(window);
}

std::optional<QString> WidgetHost::addInstance(const QString& kind,
                                               widgetkit::WidgetFamily family) {
    const LoadedWidgetPlugin* loaded = m_plugins.find(kind);
    if (!loaded || !loaded->declaration.supports(family, m_hostGeneration)) {
        return std::nullopt;
    }
    WidgetInstance instance{
        QUuid::createUuid().toString(QUuid::WithoutBraces), kind, family, std::nullopt, {}};
    if (m_showWindows) {
        instance.position = newWidgetPosition(family);
    }
    m_instances.push_back(instance);
    saveInstances();
    startInstance(instance, m_showWindows);
    return instance.identifier;
}

void WidgetHost::removeInstance(const QString& identifier) {
    std::erase_if(m_instances, [&](const WidgetInstance& instance) {
        return instance.identifier == identifier;
    });
    if (auto found = m_windows.find(identifier); found != m_windows.end()) {
        found->second.release()->deleteLater();
        m_windows.erase(found);
    }
    m_controllers.erase(identifier);
    saveInstances();
}

void WidgetHost::setConfiguration(const QString& identifier, const QVariantMap& configuration) {
    for (WidgetInstance& instance : m_instances) {
        if (instance.identifier == identifier) {
            instance.configuration = configuration;
        }
    }
    saveInstances();
    if (WidgetTimelineController* found = controller(identifier)) {
        found->setConfiguration(configuration);
    }
}

void WidgetHost::configure(const QString& identifier) {
    const auto instance =
        std::find_if(m_instances.begin(), m_instances.end(),
                     [&](const WidgetInstance& i) { return i.identifier == identifier; });
    if (instance == m_instances.end()) {
        return;
    }
    const LoadedWidgetPlugin* loaded = m_plugins.find(instance->kind);
    if (!loaded) {
        return;
    }
    widgetkit::WidgetConfigurationDialog* dialog =
        loaded->plugin->makeConfigurationDialog(instance->configuration, window(identifier));
    if (!dialog) {
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, identifier, dialog] { setConfiguration(identifier, dialog->configuration()); });
    dialog->open();
}

void WidgetHost::reloadTimelines(const QString& kind) {
    for (const WidgetInstance& instance : m_instances) {
        if (instance.kind == kind) {
            if (WidgetTimelineController* found = controller(instance.identifier)) {
                found->reload();
            }
        }
    }
}

void WidgetHost::reloadAllTimelines() {
    for (const auto& [identifier, controller] : m_controllers) {
        controller->reload();
    }
}

WidgetTimelineController* WidgetHost::controller(const QString& identifier) const {
    const auto found = m_controllers.find(identifier);
    return found == m_controllers.end() ? nullptr : found->second.get();
}

WidgetWindow* WidgetHost::window(const QString& identifier) const {
    const auto found = m_windows.find(identifier);
    return found == m_windows.end() ? nullptr : found->second.get();
}

void WidgetHost::openURL(const QUrl& url) {
    if (url.scheme().compare(QStringLiteral("corvinta2"), Qt::CaseInsensitive) != 0) {
        printLine(QStringLiteral("Error in WidgetHost.openURL(_:): Refused URL with scheme ") +
                  url.scheme().left(32));
        return;
    }
    if (m_urlHandler) {
        m_urlHandler(url);
    }
}

void WidgetHost::setURLHandlerForTesting(widgetkit::OpenURLHandler handler) {
    m_urlHandler = std::move(handler);
}

void WidgetHost::saveInstances() const { m_store.save(m_instances); }

void WidgetHost::showGallery() {
    if (m_gallery) {
        m_gallery->raise();
        m_gallery->activateWindow();
        return;
    }
    auto* gallery = new QWidget(nullptr, Qt::Window);
    gallery->setAttribute(Qt::WA_DeleteOnClose);
    gallery->setWindowTitle(localized(QStringLiteral("ADD WIDGET")));
    auto* column = new QVBoxLayout(gallery);
    for (const LoadedWidgetPlugin& loaded : m_plugins.plugins()) {
        auto* name = new QLabel(
            QStringLiteral("<b>%1</b><br>%2")
                .arg(localized(loaded.declaration.configurationDisplayNameKey).toHtmlEscaped(),
                     localized(loaded.declaration.descriptionKey).toHtmlEscaped()),
            gallery);
        auto* families = new QComboBox(gallery);
        for (const widgetkit::WidgetFamily family :
             loaded.declaration.supportedFamilies(m_hostGeneration)) {
            const QSizeF size = widgetkit::hostDisplaySize(family);
            families->addItem(QStringLiteral("%1 (%2 × %3)")
                                  .arg(widgetkit::familyName(family))
                                  .arg(size.width())
                                  .arg(size.height()),
                              widgetkit::familyName(family));
        }
        auto* add = new QPushButton(localized(QStringLiteral("ADD WIDGET")), gallery);
        const QString kind = loaded.kind;
        connect(add, &QPushButton::clicked, this, [this, kind, families] {
            if (const auto family = widgetkit::familyFromName(families->currentData().toString())) {
                addInstance(kind, *family);
            }
        });
        auto* row = new QHBoxLayout;
        row->addWidget(name, 1);
        row->addWidget(families);
        row->addWidget(add);
        column->addLayout(row);
    }
    m_gallery = gallery;
    gallery->show();
}
