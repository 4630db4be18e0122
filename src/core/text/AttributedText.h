#pragma once

// Text with attributes on runs of characters: font, colours, strikethrough,
// letter spacing, link and paragraph style, as the report and the calendar
// drawings build them. Attributes left unset keep the drawing's defaults
// (black text, no background, no strikethrough).
//
// Positions and lengths count UTF-16 code units, as QString does.

#include "core/TextAttributes.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace text {

enum class LineBreakMode {
    // Lines wrap at word boundaries (within a word when it is longer than a
    // line).
    wordWrapping,
    // Lines wrap at any character.
    charWrapping,
    // Each paragraph is one line; what does not fit is cut off.
    clipping,
    // Each paragraph is one line; what does not fit is replaced by "…" at
    // the start, at the end or in the middle.
    truncatingHead,
    truncatingTail,
    truncatingMiddle,
};

enum class TextAlignment { left, center, right };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::left;
    LineBreakMode lineBreakMode = LineBreakMode::wordWrapping;

    bool operator==(const ParagraphStyle&) const = default;
};

struct TextRunAttributes {
    std::optional<QFont> font;
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> strikethroughColor;
    std::optional<int> strikethroughStyle;
    // Extra space after each character, in points.
    std::optional<float> kern;
    // The address the run opens where the device keeps links (a PDF file
    // gets a link annotation over the run's glyphs). Callers decide which
    // addresses may become links.
    std::optional<QUrl> link;
    std::optional<ParagraphStyle> paragraphStyle;

    // The entries set in `other` replace these.
    void merge(const TextRunAttributes& other);
    // The colour and strikethrough entries set in `other` replace these.
    void merge(const TextAttributes& other);

    bool operator==(const TextRunAttributes&) const = default;
};

class AttributedText {
public:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        TextRunAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedText() = default;
    AttributedText(const QString& text, const TextRunAttributes& attributes = {});

    const QString& string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Runs cover the text without gaps, in order; no run is empty.
    const QList<Run>& runs() const { return m_runs; }

    void append(const QString& text, const TextRunAttributes& attributes = {});
    void append(const AttributedText& other);
    AttributedText operator+(const AttributedText& other) const;

    // The part from `position`, `length` units long (to the end when
    // negative); positions are clamped to the text.
    AttributedText mid(qsizetype position, qsizetype length = -1) const;

    // The attributes of the character at the position; empty attributes
    // outside the text.
    TextRunAttributes attributesAt(qsizetype position) const;

    bool operator==(const AttributedText&) const = default;

private:
    QString m_text;
    QList<Run> m_runs;
};

}  // namespace text
