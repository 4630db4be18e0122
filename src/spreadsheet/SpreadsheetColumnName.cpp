/*
 * Turns a 0-based column position into letters: the last letter comes from n % 26, then n / 26 - 1
 * gives the rest. For 27, that is "B", then 0 gives "A", reversed to "AB".
 */
#include "spreadsheet/SpreadsheetColumnName.h"

#include "platform/foundation/Log.h"

#include <algorithm>

QByteArray spreadsheetColumnName(int column) {
    if (column < 0) {
        printLine(QStringLiteral(
            "Error in Int.spreadsheetColumnName: Negative integers are not supported"));
        return {};
    }
    QByteArray letters;
    long long n = column;
    while (true) {
        letters.append(static_cast<char>('A' + n % 26));
        if (n < 26) {
            break;
        }
        n = n / 26 - 1;
    }
    std::reverse(letters.begin(), letters.end());
    return letters;
}
