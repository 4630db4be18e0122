#pragma once

// Event dictionaries of the earlier product generation, brought up to that
// generation's last layout. The dictionaries come from archives, so every
// value may be of an unexpected kind: a value is used only where its kind
// fits, and a step that cannot work with it leaves the key as it is.
// Problems are printed as "Error in <method> <failure>" lines.

#include "platform/foundation/PlistValue.h"

#include <QString>

#include <optional>

class Zr02Event {
public:
    // Earlier-generation status codes of the "enabled" text.
    enum Status : int { planned = 0, enabled = 1, unknown = 2, deleted = 3, hidden = 4 };

    // A copy of the event with every missing key filled in and old codes
    // replaced, in the earlier generation's order of upgrades.
    static foundation::PlistDictionary upgradePropertiesToCurrentVersion(
        const foundation::PlistDictionary& properties);

    // "YES" 1, "PLANNED" 0, "DELETED" 3, "HIDDEN" 4; anything else, empty or
    // absent 2.
    static int eventStatusWithEnabled(const std::optional<QString>& enabledText);
};
