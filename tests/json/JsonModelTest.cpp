// The object model: pair order, duplicates, dropped empty keys and the text of whole arrays.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/TJSON.h"

namespace {

// Pairs go through AddPair in list order, so the tests see AddPair's own handling of empty keys
// and duplicates.
TJSONObject ObjectOf(std::initializer_list<TJSONObject::Pair> pairs) {
  TJSONObject object;
  for (const auto& [key, value] : pairs) object.AddPair(key, value);
  return object;
}

TEST(JsonModel, EmptyArrayAndEmptyObject) {
  EXPECT_EQ(TJSONArray().ToJSON(), "[]");
  EXPECT_EQ(TJSONObject().ToJSON(), "{}");
  TJSONArray array;
  array.AddElement(TJSONObject());
  EXPECT_EQ(array.ToJSON(), "[{}]");
}

TEST(JsonModel, EmptyKeyIsNotAddedButEmptyValueIs) {
  // Both pairs with an empty key are dropped whatever their value, while "a" with an empty value
  // stays: Count is 1.
  const TJSONObject object = ObjectOf({{"", "lost"}, {"a", ""}, {"", ""}});
  EXPECT_EQ(object.Count(), 1u);
  EXPECT_EQ(object.ToJSON(), "{\"a\":\"\"}");
}

TEST(JsonModel, DuplicateKeysAreKeptInOrder) {
  // The second "k" neither replaces the first nor is merged. All three pairs keep insertion order
  // in Pairs and in the text.
  const TJSONObject object = ObjectOf({{"k", "1"}, {"x", "2"}, {"k", "3"}});
  ASSERT_EQ(object.Count(), 3u);
  EXPECT_EQ(object.Pairs()[2].second, "3");
  EXPECT_EQ(object.ToJSON(), "{\"k\":\"1\",\"x\":\"2\",\"k\":\"3\"}");
}

TEST(JsonModel, ArrayTextWithEveryEscapeIsExact) {
  TJSONArray array;
  array.AddElement(ObjectOf({{"Тип пробы", "Сталь"}, {"q\"k", "a\\b/c"}}));
  array.AddElement(ObjectOf({{"ctl", std::string("\b\t\n\f\r\x01\x1F\x7F\0", 9)}}));
  array.AddElement(ObjectOf({{"V,м/мин", "0,85"}, {"№ в сер.", "3"}}));
  const std::string expected =
      "[{\"Тип пробы\":\"Сталь\",\"q\\\"k\":\"a\\\\b/c\"},"
      "{\"ctl\":\"\\b\\t\\n\\f\\r\\u0001\\u001F\x7F\\u0000\"},"
      "{\"V,м/мин\":\"0,85\",\"№ в сер.\":\"3\"}]";
  EXPECT_EQ(array.ToJSON(), expected);
}

TEST(JsonModel, WriteToAppendsAndMatchesToJson) {
  TJSONArray array;
  array.AddElement(ObjectOf({{"a", "1"}}));
  array.AddElement(ObjectOf({{"b", "2"}}));
  std::string out = "X";
  // WriteTo appends after the existing "X" rather than replacing it.
  array.WriteTo(out);
  EXPECT_EQ(out, "X" + array.ToJSON());
  EXPECT_EQ(out, "X[{\"a\":\"1\"},{\"b\":\"2\"}]");
}

TEST(JsonModel, TextHasNoBlanksOutsideStrings) {
  TJSONArray array;
  for (int i = 0; i < 3; ++i) array.AddElement(ObjectOf({{"k", "v"}, {"m", "w"}}));
  const std::string text = array.ToJSON();
  EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
  EXPECT_EQ(text,
            "[{\"k\":\"v\",\"m\":\"w\"},{\"k\":\"v\",\"m\":\"w\"},{\"k\":\"v\",\"m\":\"w\"}]");
}

TEST(JsonModel, LargeValuesSurviveIntact) {
  const std::string big(100000, 'x');
  TJSONArray array;
  // A 100000-character value comes through whole, with only its final newline escaped.
  array.AddElement(ObjectOf({{"big", big + "\n"}}));
  EXPECT_EQ(array.ToJSON(), "[{\"big\":\"" + big + "\\n\"}]");
}

}  // namespace
