#include "platform/rtl/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The locale name that governs number formats: the first non-empty of LC_ALL, LC_NUMERIC, LANG.
std::string NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

// Asks the C library for the locale's radix character without touching the process's current
// locale; 0 when the locale is not installed.
char InstalledRadix(const std::string& name) {
  locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return 0;
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  char result = (radix && radix[0] && !radix[1]) ? radix[0] : 0;
  freelocale(locale);
  return result;
}

// The usual separator of a language ("ru_RU.UTF-8" -> "ru" -> ','), for hosts where the
// locale named by the environment is not installed.
char RadixOfLanguage(std::string_view name) {
  std::string_view language = name.substr(0, name.find_first_of("_.@"));
  static constexpr std::string_view kCommaLanguages[] = {
      "ru", "uk", "be", "kk", "de", "fr", "es", "it", "pt", "nl", "pl", "cs", "sk", "sl", "hr",
      "sr", "bs", "bg", "ro", "hu", "fi", "sv", "da", "nb", "nn", "no", "tr", "el", "lt", "lv",
      "et", "az", "ka", "hy", "id", "vi", "ca", "gl", "eu", "is", "mk", "sq", "uz", "ky", "tg"};
  bool comma = std::find(std::begin(kCommaLanguages), std::end(kCommaLanguages), language) !=
               std::end(kCommaLanguages);
  return comma ? ',' : '.';
}

std::atomic<char> overriddenSeparator{0};

}  // namespace

char DecimalSeparatorOfLocale(const char* localeName) {
  std::string name = localeName ? localeName : "";
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return '.';
  if (char radix = InstalledRadix(name)) return radix;
  return RadixOfLanguage(name);
}

char DecimalSeparator() {
  if (char overridden = overriddenSeparator.load(std::memory_order_relaxed)) return overridden;
  static const char fromEnvironment = DecimalSeparatorOfLocale(NumericLocaleName().c_str());
  return fromEnvironment;
}

char TimeSeparator() { return ':'; }

void OverrideDecimalSeparator(char separator) {
  overriddenSeparator.store(separator, std::memory_order_relaxed);
}
