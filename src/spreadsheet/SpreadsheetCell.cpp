/*
 * Decides whether a cell's text becomes a clickable link, and gives the XML template of each value
 * kind.
 */
#include "spreadsheet/SpreadsheetCell.h"

#include "core/CustodyEvent.h"

std::optional<QUrl> SpreadsheetCellValue::url(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Characters that isURLAllowedCharacter rejects are dropped rather than failing the text, and
    // what remains is parsed as the URL.
    for (const char32_t codePoint : text.toUcs4()) {
        if (isURLAllowedCharacter(codePoint)) {
            kept.append(QChar(static_cast<char16_t>(codePoint)));
        }
    }
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    // Strict parsing refuses malformed text instead of correcting it.
    const QUrl url(kept, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    // A spreadsheet program opens a link's target when the cell is clicked,
    // so only web pages and mail addresses become links.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty()) {
            return std::nullopt;
        }
    } else if (scheme == u"mailto") {
        if (url.path().isEmpty()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return url;
}

// The bracketed placeholders stand for column, row, style and value. Empty cells have no value
// element.
const char* SpreadsheetCellValue::xmlTemplate() const {
    switch (m_kind) {
        case Kind::text:
        case Kind::urlText:
            return R"(<c r="[COL][ROW]" t="s" s="[CELLXFS]"><v>[VAL]</v></c>)";
        case Kind::number:
        case Kind::date:
            return R"(<c r="[COL][ROW]" s="[CELLXFS]"><v>[VAL]</v></c>)";
        case Kind::empty:
            break;
    }
    return R"(<c r="[COL][ROW]" s="[CELLXFS]"></c>)";
}
