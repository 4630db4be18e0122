#pragma once

// One cell of the workbook model: a typed value and the position of its cell
// format in the package's style sheet.

#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"

#include <QString>
#include <QUrl>

#include <optional>

// The cell formats of the style sheet, in their order there: the value is the
// format's position.
enum class SpreadsheetCellStyle {
    generalString = 0,  // plain text
    header = 1,         // header cell on a filled background
    generalNumber = 2,  // general number
    date = 3,           // "m/d/yy h:mm AM/PM"
    amount = 4,         // two decimals
    url = 5,            // underlined link font
};

class SpreadsheetCellValue {
public:
    enum class Kind { text, urlText, number, date, empty };

    static SpreadsheetCellValue text(const QString& text) {
        return SpreadsheetCellValue(Kind::text, text);
    }
    // A text meant as a link; it becomes one only when url(fromText:) accepts it.
    static SpreadsheetCellValue urlText(const QString& text) {
        return SpreadsheetCellValue(Kind::urlText, text);
    }
    static SpreadsheetCellValue number(const foundation::Decimal& number) {
        SpreadsheetCellValue value(Kind::number);
        value.m_number = number;
        return value;
    }
    static SpreadsheetCellValue date(foundation::Date date) {
        SpreadsheetCellValue value(Kind::date);
        value.m_date = date;
        return value;
    }
    static SpreadsheetCellValue empty() { return SpreadsheetCellValue(Kind::empty); }

    Kind kind() const { return m_kind; }
    // The text of a text or URL text value; empty for the other kinds.
    const QString& string() const { return m_text; }
    const foundation::Decimal& decimal() const { return m_number; }
    foundation::Date dateValue() const { return m_date; }

    // The link a text makes: the text with every character that may not
    // stand in a URL removed, parsed as a URL. Only web and mail links
    // (http, https, mailto) count; anything else, or nothing left, is none.
    static std::optional<QUrl> url(const QString& text);

    // The cell element of the value's kind, with its placeholders.
    const char* xmlTemplate() const;

    bool operator==(const SpreadsheetCellValue&) const = default;

private:
    explicit SpreadsheetCellValue(Kind kind, QString text = {})
        : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind = Kind::empty;
    QString m_text;
    foundation::Decimal m_number;
    foundation::Date m_date;
};

struct SpreadsheetCell {
    SpreadsheetCellValue value = SpreadsheetCellValue::empty();
    SpreadsheetCellStyle style = SpreadsheetCellStyle::generalString;

    bool operator==(const SpreadsheetCell&) const = default;
};
