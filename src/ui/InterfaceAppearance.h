#pragma once

// Keeps the named colours' appearance (light or dark) in step with the
// desktop's palette: a dark window background means the dark appearance.

#include "core/NamedColors.h"

#include <QPalette>

Appearance appearanceOfPalette(const QPalette& palette);
// Sets the named colours' current appearance from the palette.
void syncAppearanceWithPalette(const QPalette& palette);
