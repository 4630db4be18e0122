/*
 * Prepares text for XML. xmlEscaped replaces the five markup characters with entities. xmlSafeText
 * removes the UTF-16 units XML 1.0 cannot hold and cuts the text to a length without splitting a
 * surrogate pair. workbookXML applies them to sheet names in that order, xmlSafeText first through
 * workbookSheetNames, then escaping.
 */
#include "spreadsheet/XmlText.h"

QString xmlEscaped(const QString& text) {
    QString escaped;
    // Room for an eighth more characters, so a few entities fit without reallocating.
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                escaped.append(u"&amp;");
                break;
            case u'"':
                escaped.append(u"&quot;");
                break;
            case u'\'':
                escaped.append(u"&apos;");
                break;
            case u'>':
                escaped.append(u"&gt;");
                break;
            case u'<':
                escaped.append(u"&lt;");
                break;
            default:
                escaped.append(c);
                break;
        }
    }
    return escaped;
}

namespace {

// Forbidden in XML 1.0: units below 0x20 other than tab, line feed and carriage return, and the
// noncharacters 0xFFFE and 0xFFFF; surrogates are left to the caller.
bool isForbiddenUnit(char16_t unit) {
    if (unit < 0x20) {
        return unit != u'\t' && unit != u'\n' && unit != u'\r';
    }
    return unit == 0xFFFE || unit == 0xFFFF;
}

}  // namespace

QString xmlSafeText(const QString& text, qsizetype maximumLength) {
    const qsizetype size = text.size();
    // The common case: nothing to remove, nothing to cut.
    bool clean = size <= maximumLength;
    // Any surrogate, even one in a valid pair, sends the text down the slower path, which keeps
    // valid pairs.
    for (qsizetype index = 0; clean && index < size; ++index) {
        const char16_t unit = text.at(index).unicode();
        clean = !isForbiddenUnit(unit) && !QChar::isSurrogate(unit);
    }
    if (clean) {
        return text;
    }
    QString safe;
    safe.reserve(std::min(size, maximumLength));
    // Lengths count UTF-16 units, and copying stops at the first character that would pass
    // maximumLength: with 3, "ab😀c" gives "ab", though "c" would fit.
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = text.at(index).unicode();
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate with no low one after it is dropped; a pair is kept or cut as a
            // whole.
            if (index + 1 < size && QChar::isLowSurrogate(text.at(index + 1).unicode())) {
                if (safe.size() + 2 > maximumLength) {
                    break;
                }
                safe.append(text.at(index));
                safe.append(text.at(index + 1));
                ++index;
            }
            continue;
        }
        // A lone low surrogate or a forbidden unit is skipped and does not count toward the
        // length.
        if (QChar::isLowSurrogate(unit) || isForbiddenUnit(unit)) {
            continue;
        }
        if (safe.size() + 1 > maximumLength) {
            break;
        }
        safe.append(QChar(unit));
    }
    return safe;
}
