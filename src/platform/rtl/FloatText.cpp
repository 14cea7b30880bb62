#include "platform/rtl/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSignificantDigits = 15;
// Magnitudes from 1E-5 up to (not including) 1E15 are written in fixed notation.
constexpr int kSmallestFixedExponent = -5;

struct Decimal {
  bool negative = false;
  std::string digits;  // significant digits, no trailing zeros, at least one
  int exponent = 0;    // power of ten of the first digit
};

// Rounds to 15 significant digits and splits into sign, digits and exponent.
Decimal ToDecimal(double value) {
  // to_chars, unlike printf, ignores the process's locale.
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, value,
                               std::chars_format::scientific, kSignificantDigits - 1);
  *written.ptr = '\0';
  Decimal decimal;
  const char* p = buffer;
  if (*p == '-') {
    decimal.negative = true;
    ++p;
  }
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') decimal.digits.push_back(*p);
  }
  decimal.exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
  return decimal;
}

std::string FixedText(const Decimal& d, char separator) {
  std::string text;
  const int length = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    text = "0";
    text.push_back(separator);
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    text += d.digits;
    return text;
  }
  const int integerDigits = d.exponent + 1;
  if (length <= integerDigits) {
    text = d.digits;
    text.append(static_cast<std::size_t>(integerDigits - length), '0');
    return text;
  }
  text = d.digits.substr(0, static_cast<std::size_t>(integerDigits));
  text.push_back(separator);
  text += d.digits.substr(static_cast<std::size_t>(integerDigits));
  return text;
}

std::string ScientificText(const Decimal& d, char separator) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) {
    text.push_back(separator);
    text += d.digits.substr(1);
  }
  text += "E" + std::to_string(d.exponent);
  return text;
}

}  // namespace

std::string FloatToStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // also for negative zero
  Decimal decimal = ToDecimal(value);
  bool fixed = decimal.exponent >= kSmallestFixedExponent && decimal.exponent < kSignificantDigits;
  std::string text =
      fixed ? FixedText(decimal, decimalSeparator) : ScientificText(decimal, decimalSeparator);
  return decimal.negative ? "-" + text : text;
}
