#pragma once

#include <QByteArray>

// The letters of a 0-based column position in bijective base 26: 0 "A",
// 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA". A negative position prints "Error in
// Int.spreadsheetColumnName: Negative integers are not supported" and gives "".
QByteArray spreadsheetColumnName(int column);
