#pragma once
// The run-time library's integer text conversion, used for the port box and for request
// parameters read as integers.

#include <cstdint>
#include <string>

// Leading blanks are skipped; then at most one sign; then decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing may follow. A decimal value must lie within the
// signed 32-bit range; hexadecimal digits are taken as a 32-bit pattern (at most 8 digits).
// Any other text throws EConvertError "'<text>' is not a valid integer value", the text quoted
// with VisibleText (a NUL written as \0).
std::int32_t StrToInt(const std::string& text);

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigitValue(char c);
