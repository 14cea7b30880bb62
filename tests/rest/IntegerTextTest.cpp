/*
 * Checks StrToInt against a table of texts it must convert or refuse with EConvertError, and the
 * exact refusal message, including how NUL bytes are shown. Then it checks that
 * TJSONParam::AsInteger reads values the same way but maps empty, blank and any-case "null" to
 * zero, and that AsString returns values untouched. Last, it checks that TDWParams looks names up
 * without ASCII case and returns the first match.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/rest/TDWParams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IntegerText.h"

namespace {

struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;  // nullopt: the conversion fails
};

// Only spaces may come before the optional sign; a tab, trailing blank or inner blank fails. Hex
// is accepted after "$", "x" or "0x" in either case, with the sign before the prefix. Hex up to 32
// bits wraps, so "$FFFFFFFF" gives -1, while decimal outside int32 fails. A prefix with no digits
// fails.
const IntegerCase kStrToIntCases[] = {
    {"0", 0},
    {"12", 12},
    {" 12", 12},
    {"   -7", -7},
    {"+5", 5},
    {"-0", 0},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {"x10", 16},
    {"X10", 16},
    {"0x10", 16},
    {"0X10", 16},
    {"-$10", -16},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"0x7FFFFFFF", 2147483647},
    {"0x100000000", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"$G", std::nullopt},
    {"12a", std::nullopt},
    {"12 ", std::nullopt},
    {"1 2", std::nullopt},
    {"- 5", std::nullopt},
    {"+-5", std::nullopt},
    {"--5", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"null", std::nullopt},
    {"\t5", std::nullopt},
    {"1e3", std::nullopt},
    {"5.0", std::nullopt},
};

TEST(StrToIntTest, ConvertsOrFailsAsTheTableSays) {
  for (const auto& c : kStrToIntCases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
  }
}

TEST(StrToIntTest, FailureNamesTheTextInTheMessage) {
  // The message quotes the text exactly as passed, so the leading space of " x" stays.
  for (const char* text : {"12a", "", " x"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("'") + text + "' is not a valid integer value");
    }
  }
}

TEST(StrToIntTest, NulInTheTextIsWrittenVisiblyAndCutsNothing) {
  using namespace std::string_literals;
  // The s literals keep each embedded NUL in the std::string. The message writes every NUL as
  // backslash-zero and keeps the bytes that follow it.
  const std::pair<std::string, std::string> cases[] = {
      {"1\0x"s, "'1\\0x' is not a valid integer value"},
      {"\0"s, "'\\0' is not a valid integer value"},
      {"a\0\0b"s, "'a\\0\\0b' is not a valid integer value"},
  };
  for (const auto& [text, message] : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for " << message;
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), message);
      EXPECT_EQ(error.MessageText(), message);
    }
  }
}

// The zero mapping applies only to an exact match. " null" and "nul" still throw, though "   "
// gives 0 and " 42" gives 42.
TEST(JsonParamTest, AsIntegerTreatsEmptyBlankAndNullAsZero) {
  const IntegerCase cases[] = {
      {"", 0},
      {"   ", 0},
      {"null", 0},
      {"NULL", 0},
      {"nUlL", 0},
      {"42", 42},
      {" 42", 42},
      {"$10", 16},
      {"-3", -3},
      {"12a", std::nullopt},
      {" null", std::nullopt},
      {"nul", std::nullopt},
      {"4 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.text + "'");
    const TJSONParam param("npl", c.text);
    if (c.value) {
      EXPECT_EQ(param.AsInteger(), *c.value);
    } else {
      EXPECT_THROW(param.AsInteger(), EConvertError);
    }
  }
}

TEST(JsonParamTest, AsStringReturnsAnyValueUnchanged) {
  // Quotes, backslashes, newlines and bytes that are not UTF-8 all come back as given.
  for (const char* text : {"", "\"\"", "\"", " padded ", "a\\b\nc", "\xff\xfe"}) {
    EXPECT_EQ(TJSONParam("x", text).AsString(), text);
  }
}

// Add keeps both "Days" and "days", so Count is 3. "DAYS" finds the first one added. An empty
// value is still an entry, and an absent name gives nullptr.
TEST(DWParamsTest, LookupIgnoresAsciiCaseAndTheFirstMatchWins) {
  TDWParams params;
  params.Add("Days", "2");
  params.Add("days", "3");
  params.Add("type", "");
  ASSERT_NE(params.ItemsString("DAYS"), nullptr);
  EXPECT_EQ(params.ItemsString("DAYS")->AsString(), "2");
  ASSERT_NE(params.ItemsString("type"), nullptr);
  EXPECT_EQ(params.ItemsString("type")->AsString(), "");
  EXPECT_EQ(params.ItemsString("npl"), nullptr);
  EXPECT_EQ(params.Count(), 3u);
}

}  // namespace
