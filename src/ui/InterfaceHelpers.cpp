/*
 * Helpers shared by the screens: caregiver menus and the entry to preselect in them, images and
 * buttons that prefer the desktop's icon theme and fall back to bundled pictures or titles, colour
 * components and random colours, undo and redo shortcuts, image filters and a default folder for
 * file dialogs, and placing a window over the active one. caregiverMenu stores each person as its
 * item's represented object and leaves the "none" item without one, which is how the lookup
 * functions tell them apart.
 */
#include "ui/InterfaceHelpers.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>

// MARK: - Persons

std::vector<CustodyPerson> caregivers(const std::vector<CustodyPerson>& persons) {
    // Keeps, in input order, the persons whose type code equals the caregiver type's code.
    std::vector<CustodyPerson> found;
    std::copy_if(persons.cbegin(), persons.cend(), std::back_inserter(found),
                 [](const CustodyPerson& person) {
                     return codeOf(person.type) == codeOf(CustodyPersonType::caregiver);
                 });
    return found;
}

MenuModel caregiverMenu(const std::vector<CustodyPerson>& persons, MenuItem::Handler handler) {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const CustodyPerson& person : caregivers(persons)) {
        menu.addItem(person.name, QVariant::fromValue(person)).handler = handler;
    }
    // The separator appears only when at least one caregiver was listed, so a menu without
    // caregivers holds just the "none" item.
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    menu.addItem(localized(QStringLiteral("NONE"))).handler = handler;
    return menu;
}

std::optional<qsizetype> itemRepresentingCaregiver(const QList<MenuItem>& items,
                                                   const QString& identifier) {
    for (qsizetype index = 0; index < items.size(); ++index) {
        const QVariant& object = items.at(index).representedObject;
        // Items without a CustodyPerson, such as separators and the "none" item, are skipped; the
        // first person sharing an identifier wins.
        if (object.metaType() != QMetaType::fromType<CustodyPerson>()) {
            continue;
        }
        if (object.value<CustodyPerson>().hasCommonIdentifiers({identifier})) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> autofillCaregiverItem(const std::optional<QString>& autofillCaregiver,
                                               const MenuModel& menu) {
    // The "none" item is the first that is neither a separator nor carries an object. Without it,
    // or without a caregiver to autofill, that index (or nothing) is returned; a caregiver missing
    // from the menu also falls back to it.
    const std::optional<qsizetype> none = menu.indexOf([](const MenuItem& item) {
        return !item.isSeparator() && !item.representedObject.isValid();
    });
    if (!none || !autofillCaregiver) {
        return none;
    }
    const std::optional<qsizetype> chosen =
        itemRepresentingCaregiver(menu.items, *autofillCaregiver);
    return chosen ? chosen : none;
}

// MARK: - Images and buttons

namespace {

QImage themeImage(const QString& symbolName, QSize size) {
    const QIcon icon = QIcon::fromTheme(symbolName);
    // A name the icon theme does not know yields a null image, which the caller treats as a miss.
    return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
}

}  // namespace

QImage systemSymbolImage(const std::optional<QString>& symbolName, const QString& assetName,
                         QSize size) {
    const QString prefix = QStringLiteral("Error in NSImage.systemSymbolName:assetName: ");
    if (symbolName) {
        const QImage symbol = themeImage(*symbolName, size);
        if (!symbol.isNull()) {
            return symbol;
        }
    }
    // A desktop whose icon theme lacks the symbol gets the bundled drawing:
    // that is what the asset is for, and no error.
    const QString path = QStringLiteral(":/images/") + assetName + QStringLiteral(".png");
    // The asset is read from Qt's resources under a path built from its name; a missing file or an
    // unreadable image leads to the printed messages and a null image.
    if (QFileInfo(path).isFile()) {
        const QImage asset(path);
        if (!asset.isNull()) {
            return asset;
        }
    }
    if (symbolName) {
        printLine(prefix + QStringLiteral("No symbol with name: ") + *symbolName);
    }
    printLine(prefix + QStringLiteral("No asset image with name: ") + assetName);
    return QImage();
}

QPushButton* makeSymbolButton(const QString& symbolName, const QString& title, QWidget* parent) {
    auto* button = new QPushButton(parent);
    const QIcon icon = QIcon::fromTheme(symbolName);
    if (!icon.isNull()) {
        button->setIcon(icon);
        // With only an icon shown, the title stays available as the accessible name.
        button->setAccessibleName(title);
        return button;
    }
    button->setText(title);
    logError(QStringLiteral("No symbol for name: ") + symbolName +
                 QStringLiteral(", returning button with title instead"),
             QStringLiteral("init(systemSymbolName:title:target:action:)"), "NSButton+Extension",
             32);
    return button;
}

QPushButton* makeSymbolButton(const QString& symbolName, const QImage& image, QWidget* parent) {
    auto* button = new QPushButton(parent);
    const QIcon icon = QIcon::fromTheme(symbolName);
    if (!icon.isNull()) {
        button->setIcon(icon);
        return button;
    }
    // The caller's image stands in for the missing theme icon.
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    logError(QStringLiteral("No symbol for name: ") + symbolName +
                 QStringLiteral(", returning button with image instead"),
             QStringLiteral("init(systemSymbolName:image:target:action:)"), "NSButton+Extension",
             62);
    return button;
}

// MARK: - Colours

std::optional<RGBAComponents> rgbaComponents(const QColor& color) {
    if (!color.isValid()) {
        return std::nullopt;
    }
    // Extended RGB colours are read as they are, so components outside 0 to 1 survive; every other
    // spec is converted to RGB first.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return RGBAComponents{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor randomColor() {
    QRandomGenerator* random = QRandomGenerator::global();
    // generate() returns a 32-bit unsigned value, so dividing by its maximum gives a component
    // from 0 to 1 inclusive.
    const auto component = [random] { return random->generate() / 4294967295.0; };
    const double red = component();
    const double green = component();
    const double blue = component();
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), 1.0F);
}

// --- undo keys -----------------------------------------------------------

namespace {

QList<QKeySequence> withPlatformKeys(QList<QKeySequence> keys, QKeySequence::StandardKey standard) {
    for (const QKeySequence& other : QKeySequence::keyBindings(standard)) {
        // Platform bindings are appended after the fixed keys unless empty or already listed, so
        // the fixed keys come first and no sequence appears twice.
        if (!other.isEmpty() && !keys.contains(other)) {
            keys.append(other);
        }
    }
    return keys;
}

}  // namespace

QList<QKeySequence> undoKeySequences() {
    return withPlatformKeys({QKeySequence(Qt::CTRL | Qt::Key_Z)}, QKeySequence::Undo);
}

QList<QKeySequence> redoKeySequences() {
    return withPlatformKeys(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        QKeySequence::Redo);
}

// --- open panels ---------------------------------------------------------

QStringList imageFileNameFilters() {
    const QMimeDatabase database;
    QStringList patterns;
    QStringList perType;
    for (const QByteArray& name : QImageReader::supportedMimeTypes()) {
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(name));
        // Types the MIME database does not know, or that have no file patterns, add nothing.
        if (!type.isValid() || type.globPatterns().isEmpty()) {
            continue;
        }
        for (const QString& pattern : type.globPatterns()) {
            if (!patterns.contains(pattern)) {
                patterns << pattern;
            }
        }
        perType << type.filterString();
    }
    perType.removeDuplicates();
    // The first filter gathers every pattern once under the localized images title; one filter per
    // type follows, duplicates removed.
    return QStringList{localized(QStringLiteral("IMAGES")) + QStringLiteral(" (") +
                       patterns.join(QLatin1Char(' ')) + QLatin1Char(')')} +
           perType;
}

// --- save panels ---------------------------------------------------------

QString savePanelFolder() {
    // Prefers the Downloads folder, then Documents, and uses the home folder when neither exists
    // as a directory.
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::homePath();
}

// --- window placement ----------------------------------------------------

void placeWindowOverActiveWindow(QWidget* window) {
    if (!window) {
        return;
    }
    QWidget* anchor = QApplication::activeWindow();
    // The window itself, or an active window that is hidden, cannot serve as anchor; the window is
    // then centred on the primary screen.
    if (anchor == window || (anchor && !anchor->isVisible())) {
        anchor = nullptr;
    }
    QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    window->ensurePolished();
    const QRect available = screen->availableGeometry();
    // The size is at least the minimum size hint and at most the screen's available area.
    const QSize size =
        window->size().expandedTo(window->minimumSizeHint()).boundedTo(available.size());
    QRect frame(QPoint(), size);
    frame.moveCenter(anchor ? anchor->frameGeometry().center() : available.center());
    // Keeps the frame on screen: on an available area from x 0 to 1919 an 800-pixel window gets a
    // left edge between 0 and 1120, so its right edge is at most 1919.
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() - size.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - size.height() + 1));
    window->resize(size);
    window->move(frame.topLeft());
}
