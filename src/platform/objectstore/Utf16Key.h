#pragma once

// Maps keyed by the UTF-16 code units of a text: a QString is looked up
// through a view of its own data, without converting or copying it.

#include <QString>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace objectstore {

inline std::u16string_view utf16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size())};
}

struct Utf16Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
        return std::hash<std::u16string_view>{}(text);
    }
};

// Equal texts have equal code units: compared as bytes, in one go.
struct Utf16Equal {
    using is_transparent = void;
    bool operator()(std::u16string_view left, std::u16string_view right) const {
        return left.size() == right.size() &&
               std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
    }
};

template <typename T>
using Utf16Map = std::unordered_map<std::u16string, T, Utf16Hash, Utf16Equal>;

}  // namespace objectstore
