#pragma once
// Numbers in the service's replies, read by the grammar the service uses, whatever the
// user's locale: the decimal mark is always ".". Reading stops at the first character that
// does not fit and the value read up to there counts; a text without a number gives 0.
#include <QString>
#include <cstdint>
#include <string_view>

namespace tarvik::online {

// Leading blanks, an optional sign, decimal digits, optionally "." and digits, optionally
// "e"/"E" with an optional sign and digits. "12,5" gives 12. A number too large for a
// double gives an infinity of its sign.
double readNumber(std::string_view text);
double readNumber(const QString& text);

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits after "$",
// "x" or "0x" (either case). Decimal values beyond the 32-bit range give its nearest end;
// hexadecimal ones are a 32-bit pattern ("$FFFFFFFF" is -1) and saturate beyond 32 bits.
std::int32_t readInteger(std::string_view text);
std::int32_t readInteger(const QString& text);

// Rounds to the nearest integer, halves to the even neighbour, for a 32-bit value of the
// shared key: not-a-number gives 0, values beyond the 32-bit range give its nearest end.
std::int32_t roundToInt32(double value);

}  // namespace tarvik::online
