// Unicode and ASCII case helpers.

#include <gtest/gtest.h>

#include "platform/rtl/UnicodeText.h"

namespace {

// Cyrillic (Ё included), accented Latin and Greek capitals are lowered, while digits, spaces and
// letters already lower-case are left as they are.
TEST(UnicodeLower, LowerCasesEveryLetter) {
  EXPECT_EQ(UnicodeLower("ВсЁ"), "всё");
  EXPECT_EQ(UnicodeLower("МЕТАЛЛ Шлак ALL 123"), "металл шлак all 123");
  EXPECT_EQ(UnicodeLower("ÄÖÜ ΣΑΣ"), "äöü σασ");
  EXPECT_EQ(UnicodeLower(""), "");
}

// 0xff is never valid UTF-8 and the final 0xd0 is a lead byte with nothing after it; both are
// copied unchanged while the valid letters around them are still lowered.
TEST(UnicodeLower, InvalidBytesPassThrough) {
  const std::string invalid = std::string("A\xff") + "Б" + "\xd0";
  EXPECT_EQ(UnicodeLower(invalid), std::string("a\xff") + "б" + "\xd0");
}

// Only A to Z are folded, so Cyrillic keeps its case and "Ё" does not equal "ё".
TEST(AsciiText, LowerAndCompareTouchOnlyAscii) {
  EXPECT_EQ(AsciiLower("RowStart ЁЖ"), "rowstart ЁЖ");
  EXPECT_TRUE(SameTextAscii("rowStart", "ROWSTART"));
  EXPECT_FALSE(SameTextAscii("rowStart", "rowStar"));
  EXPECT_FALSE(SameTextAscii("Ё", "ё"));
}

}  // namespace
