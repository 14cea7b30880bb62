/*
 * Copies text byte by byte and writes each NUL as backslash-zero; an existing backslash stays
 * unescaped.
 */
#include "platform/rtl/VisibleText.h"

std::string VisibleText(std::string_view text) {
  std::string visible;
  visible.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      visible += "\\0";
    } else {
      visible += c;
    }
  }
  return visible;
}
