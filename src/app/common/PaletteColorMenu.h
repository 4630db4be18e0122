#pragma once

// The menu from which a person's colour is picked: one image item per
// palette colour, in index order, each showing the bundled swatch
// "Menuitem_Color" filled with its colour and carrying the ColorEncoded it
// stands for (the current palette version and the index). The titles are
// empty; each item's accessible name is the colour's name. What picking an
// item does is the caller's handler.

#include "core/ColorEncoded.h"
#include "core/MenuModel.h"

#include <QImage>
#include <QString>

#include <optional>

// A bundled image of the application (":/images/<name>.png", 16 points at
// device pixel ratio 2); null when there is none.
QImage bundledImage(const QString& name);

// The represented ColorEncoded of a palette menu item; none for another item.
std::optional<ColorEncoded> representedColorEncoded(const MenuItem& item);

// The fifteen items with the bundled swatch.
MenuModel paletteColorMenu(const MenuItem::Handler& handler = {}, const QString& action = {});
// The same with the given swatch; a null swatch gives every item an empty
// image of zero size.
MenuModel paletteColorMenu(const QImage& swatch, const MenuItem::Handler& handler,
                           const QString& action);
