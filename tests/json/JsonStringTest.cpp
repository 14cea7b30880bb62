// Escaping of one JSON string: exactly the characters that must be escaped, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/TJSON.h"

namespace {

struct EscapeCase {
  const char* name;
  std::string input;
  // For example, an empty input expects two quotation marks.
  std::string expected;  // with the surrounding quotation marks
};

std::string Written(std::string_view text) {
  // Starts from empty text, so the result is only the quoted string WriteJsonString appends.
  std::string out;
  WriteJsonString(text, out);
  return out;
}

class JsonStringEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, WritesExactText) {
  EXPECT_EQ(Written(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringEscape,
    ::testing::Values(EscapeCase{"Empty", "", "\"\""},
                      EscapeCase{"Plain", "abc 123", "\"abc 123\""},
                      EscapeCase{"Quote", "a\"b", "\"a\\\"b\""},
                      EscapeCase{"ReverseSolidus", "a\\b", "\"a\\\\b\""},
                      EscapeCase{"ShortEscapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
                      EscapeCase{"Nul", std::string("x\0y", 3), "\"x\\u0000y\""},
                      EscapeCase{"OtherControlsUpperHex", "\x01\x0B\x0E\x1A\x1F",
                                 "\"\\u0001\\u000B\\u000E\\u001A\\u001F\""},
                      EscapeCase{"SolidusAndDelUnchanged", "a/b\x7F", "\"a/b\x7F\""},
                      EscapeCase{"SpaceUnchanged", " ", "\" \""},
                      EscapeCase{"CyrillicUnchanged", "Тип пробы", "\"Тип пробы\""},
                      EscapeCase{"CombiningAndNumeroUnchanged", "Т ͦ ,С № в сер.",
                                 "\"Т ͦ ,С № в сер.\""},
                      EscapeCase{"InvalidUtf8PassedThrough", "\xFF\xC3\x80\x80\xED\xA0\x80",
                                 "\"\xFF\xC3\x80\x80\xED\xA0\x80\""},
                      EscapeCase{"EscapesAtBothEnds", "\"mid\\", "\"\\\"mid\\\\\""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(JsonString, AppendsToExistingText) {
  std::string out = "prefix:";
  // The quoted string is appended after the existing text, not written over it.
  WriteJsonString("a\nb", out);
  EXPECT_EQ(out, "prefix:\"a\\nb\"");
}

TEST(JsonString, EveryControlCharacterIsEscaped) {
  // Every escape is at least two characters, so with the quotes the text has at least four, for
  // example "\n" gives four. The second character is a reverse solidus, and no output byte is a
  // control.
  for (int c = 0; c < 0x20; ++c) {
    const std::string text = Written(std::string(1, static_cast<char>(c)));
    ASSERT_GE(text.size(), 4u) << "control " << c;
    EXPECT_EQ(text[1], '\\') << "control " << c;
    for (char ch : text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "control " << c;
  }
}

}  // namespace
