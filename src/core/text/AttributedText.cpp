/*
 * Keeps one string together with runs that cover it. Every edit goes through append(QString,
 * attributes), which keeps runs non-empty and contiguous, and joins a run to its predecessor when
 * their attributes are equal. merge overlays one attribute set onto another, with the other's set
 * entries winning.
 */
#include "core/text/AttributedText.h"

#include <algorithm>

namespace text {

namespace {

template <class T>
void take(std::optional<T>& entry, const std::optional<T>& other) {
    if (other) {
        entry = other;
    }
}

}  // namespace

void TextRunAttributes::merge(const TextRunAttributes& other) {
    take(font, other.font);
    take(foregroundColor, other.foregroundColor);
    take(backgroundColor, other.backgroundColor);
    take(strikethroughColor, other.strikethroughColor);
    take(strikethroughStyle, other.strikethroughStyle);
    take(kern, other.kern);
    take(link, other.link);
    take(paragraphStyle, other.paragraphStyle);
}

// Only colours and strikethrough are taken; font, kern, link and paragraph style stay as they are.
void TextRunAttributes::merge(const TextAttributes& other) {
    take(foregroundColor, other.foregroundColor);
    take(backgroundColor, other.backgroundColor);
    take(strikethroughColor, other.strikethroughColor);
    take(strikethroughStyle, other.strikethroughStyle);
}

AttributedText::AttributedText(const QString& text, const TextRunAttributes& attributes) {
    append(text, attributes);
}

void AttributedText::append(const QString& text, const TextRunAttributes& attributes) {
    // Skipping empty text keeps every run non-empty.
    if (text.isEmpty()) {
        return;
    }
    // Appending "ab" and then "cd" with equal attributes yields a single run {0, 4}, not two runs.
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes) {
        m_runs.last().length += text.size();
    } else {
        m_runs.append({m_text.size(), text.size(), attributes});
    }
    m_text.append(text);
}

void AttributedText::append(const AttributedText& other) {
    // Appending run by run lets the first run of `other` join this text's last run when their
    // attributes match.
    for (const Run& run : other.m_runs) {
        append(other.m_text.mid(run.start, run.length), run.attributes);
    }
}

AttributedText AttributedText::operator+(const AttributedText& other) const {
    AttributedText result = *this;
    result.append(other);
    return result;
}

AttributedText AttributedText::mid(qsizetype position, qsizetype length) const {
    // For a text of 5 units, mid(3, 10) covers 3..5 and mid(-2, 3) covers 0..3.
    const qsizetype start = std::clamp<qsizetype>(position, 0, m_text.size());
    const qsizetype end =
        length < 0 ? m_text.size() : std::clamp<qsizetype>(start + length, start, m_text.size());
    AttributedText result;
    for (const Run& run : m_runs) {
        // Each run is cut to its overlap with [start, end), and the result's runs are renumbered
        // from 0 by append.
        const qsizetype from = std::max(start, run.start);
        const qsizetype to = std::min(end, run.start + run.length);
        if (from < to) {
            result.append(m_text.mid(from, to - from), run.attributes);
        }
    }
    return result;
}

// A linear scan; an empty text or a position outside it gives attributes with nothing set.
TextRunAttributes AttributedText::attributesAt(qsizetype position) const {
    for (const Run& run : m_runs) {
        if (position >= run.start && position < run.start + run.length) {
            return run.attributes;
        }
    }
    return {};
}

}  // namespace text
