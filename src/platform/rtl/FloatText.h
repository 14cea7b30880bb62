#pragma once
// Number text as the data-access layer gives it for floating-point fields.

#include <string>

// The general number format: the value to 15 significant digits, no trailing zeros, no
// thousands separators, no decimal separator for a whole number, the given decimal separator
// otherwise. Very large or very small magnitudes switch to scientific notation ("1E20",
// "1.5E-7").
std::string FloatToStr(double value, char decimalSeparator);
