/*
 * Maps a palette to light or dark by its window colour's lightness and hands the result to the
 * named colours.
 */
#include "ui/InterfaceAppearance.h"

Appearance appearanceOfPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark
                                                              : Appearance::light;
}

void syncAppearanceWithPalette(const QPalette& palette) {
    NamedColors::setCurrentAppearance(appearanceOfPalette(palette));
}
