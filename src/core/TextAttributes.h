#pragma once

// How a run of text is drawn, without tying the model to a toolkit: the
// interface layer and the report turn these values into Qt character formats.
// An absent entry means "not set" (the drawing keeps its own default), which
// differs from an entry set to the clear colour or to no strikethrough.

#include <QColor>

#include <optional>

struct TextAttributes {
    // Strikethrough styles as stored in `strikethroughStyle`.
    static constexpr int strikethroughNone = 0;
    static constexpr int strikethroughSingle = 1;

    std::optional<QColor> foregroundColor;
    std::optional<QColor> strikethroughColor;
    std::optional<int> strikethroughStyle;
    std::optional<QColor> backgroundColor;

    // The number of entries that are set.
    int count() const {
        return int(foregroundColor.has_value()) + int(strikethroughColor.has_value()) +
               int(strikethroughStyle.has_value()) + int(backgroundColor.has_value());
    }
    bool isEmpty() const { return count() == 0; }

    bool operator==(const TextAttributes&) const = default;
};
