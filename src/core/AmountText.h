#pragma once

// The text of an amount of money, without its currency, in the environment's
// locale: two fraction digits ("12.50", "1,234.60"), whole units for compact
// texts of 100 and more ("1,235", rounded half to even), and with `isSigned`
// a sign and a thin space in front of non-zero amounts ("-\u2009" / "+\u2009").

#include "platform/foundation/Decimal.h"

#include <QString>

#include <optional>

// None when the number cannot be formatted (not a number).
std::optional<QString> amountText(const foundation::Decimal& number, bool compact = false,
                                  bool isSigned = false);
