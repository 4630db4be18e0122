#pragma once

// Small shared operations of the windows: the caregiver filter and menu of
// the report settings, buttons and images from icon names with a fallback
// (the attachment preview window is in PreviewPanel.h), and colour components and random colours
// for drawing (those two are safe on any thread).

#include "core/BlobItem.h"
#include "core/CustodyPerson.h"
#include "core/MenuModel.h"
#include "ui/PreviewPanel.h"

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <optional>
#include <vector>

// --- persons -------------------------------------------------------------

// The caregivers of the list, in their order.
std::vector<CustodyPerson> caregivers(const std::vector<CustodyPerson>& persons);

// The autofill caregiver's pop-up: one item per caregiver titled with the
// name (the person as represented object), a separator when there was one,
// and last "NONE" without a represented object. Every item calls the handler.
MenuModel caregiverMenu(const std::vector<CustodyPerson>& persons, MenuItem::Handler handler);

// The first item whose person shares the identifier; none when no item does.
std::optional<qsizetype> itemRepresentingCaregiver(const QList<MenuItem>& items,
                                                   const QString& identifier);

// The item the caregiver menu shows for the report settings' autofill
// caregiver: that caregiver's item, else (none chosen, or a caregiver since
// deleted) the first item without a person ("NONE"); none when the menu has
// no such item.
std::optional<qsizetype> autofillCaregiverItem(const std::optional<QString>& autofillCaregiver,
                                               const MenuModel& menu);

// --- images and buttons ----------------------------------------------------

// The icon theme's image of the symbol name, else the application's image of
// the asset name (":/images/<name>.png"), else an empty image; only when
// neither is there, prints "Error in NSImage.systemSymbolName:assetName: No
// symbol with name: …" and "…: No asset image with name: …".
QImage systemSymbolImage(const std::optional<QString>& symbolName, const QString& assetName,
                         QSize size = QSize(16, 16));

// A button showing the symbol's icon only (the title as its accessible
// name); without such a symbol a button with the title, after an error line.
QPushButton* makeSymbolButton(const QString& symbolName, const QString& title,
                              QWidget* parent = nullptr);
// The same with a fallback image instead of the title.
QPushButton* makeSymbolButton(const QString& symbolName, const QImage& image,
                              QWidget* parent = nullptr);

// --- undo keys -----------------------------------------------------------

// The keys of a window's Undo action: Ctrl+Z and the platform's other undo
// keys, each once.
QList<QKeySequence> undoKeySequences();
// The keys of a window's Redo action: Ctrl+Shift+Z and Ctrl+Y, as on GNOME
// and KDE, then the platform's other redo keys, each once. (A key listed
// twice in one window makes its shortcut ambiguous, and it does nothing.)
QList<QKeySequence> redoKeySequences();

// --- open panels ---------------------------------------------------------

// The name filters of a panel that opens a picture: first one filter of
// every type the image readers take ("IMAGES (*.bmp *.gif … *.png …)"),
// then one per type, as the MIME database names them.
QStringList imageFileNameFilters();

// --- save panels ---------------------------------------------------------

// Where a save panel starts: the user's downloads folder, else the documents
// folder when the downloads folder does not exist (a fresh home has neither
// until the desktop makes them), else the home folder; never the process's
// current folder, where a dialog without an existing folder would open.
QString savePanelFolder();

// --- window placement ----------------------------------------------------

// Places a window that is about to be shown for the first time over the
// middle of the active window (else of the primary screen), grown to its
// layout's minimum and kept inside the screen's available area, so no window
// manager's placement can leave it running past a screen edge.
void placeWindowOverActiveWindow(QWidget* window);

// --- colours -------------------------------------------------------------

struct RGBAComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alfa = 0;
    bool operator==(const RGBAComponents&) const = default;
};

// The colour's sRGB components (beyond 0...1 for extended colours); none for
// an invalid colour.
std::optional<RGBAComponents> rgbaComponents(const QColor& color);

// An opaque sRGB colour with random red, green and blue.
QColor randomColor();
