// Feeds arbitrary bytes to the property-list reader and upgrades every event
// dictionary found (the root, or the dictionaries of a root list).

#include "Zr02FuzzSupport.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr02fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<foundation::PlistValue> root =
        foundation::PropertyListSerialization::decode(bytes);
    if (!root) {
        return 0;
    }
    if (const foundation::PlistDictionary* event = root->dictionary()) {
        zr02fuzz::exerciseEvent(*event);
    } else if (const foundation::PlistArray* events = root->array()) {
        for (const foundation::PlistValue& value : *events) {
            if (const foundation::PlistDictionary* event = value.dictionary()) {
                zr02fuzz::exerciseEvent(*event);
            }
        }
    }
    return 0;
}
