/*
 * Unit tests for turning requests into parameters: percent decoding, splitting the query, building
 * the ordered parameter list from a RestRequest, building the request text handed to handlers, and
 * parsing raw bytes into either a request or a refusal with an HTTP status. Request builds the
 * input, and Entries flattens a TDWParams into name/value pairs so that whole lists can be
 * compared in order.
 */
#include <gtest/gtest.h>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/RequestParameters.h"

namespace {

// Builds a request as the reader would leave it. The version is fixed at HTTP/1.1, and the headers
// keep the order and case given.
RestRequest Request(std::string method, std::string target,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  RestRequest request;
  request.Method = std::move(method);
  request.Target = std::move(target);
  request.Version = "HTTP/1.1";
  request.Headers = std::move(headers);
  return request;
}

std::vector<std::pair<std::string, std::string>> Entries(const TDWParams& params) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Keeps list order and duplicates, so a test can check that a name sent both as a query item and
  // as a header shows up twice.
  for (const auto& item : params.Items()) entries.emplace_back(item.ParamName(), item.AsString());
  return entries;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(PercentDecodeTest, DecodesValidEscapesAndKeepsInvalidOnes) {
  // Short or invalid escapes stay as literal text. In "%%41" the first % has no two hex digits
  // after it, so it is kept, and %41 then decodes to A. A plus sign is not turned into a space,
  // and %00 yields a real NUL byte of length 1.
  const std::pair<const char*, std::string> cases[] = {
      {"a%20b", "a b"},
      {"%2F%2f", "//"},
      {"%D0%B2%D0%B5%D1%80", "вер"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"a+b", "a+b"},
      {"%00", std::string(1, '\0')},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(PercentDecode(text), decoded) << text;
  }
}

TEST(QueryItemsTest, SplitsAtAmpersandAndFirstEqualsAndTrimsBlanks) {
  // A name with no value gets an empty value, and only the first '=' splits. Names and values are
  // trimmed after decoding, so "%20days%20" becomes "days". Empty segments and items with empty
  // names are dropped.
  const std::pair<const char*, Pairs> cases[] = {
      {"days=2&type=all", {{"days", "2"}, {"type", "all"}}},
      {"days=", {{"days", ""}}},
      {"days", {{"days", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"%20days%20=%202%20", {{"days", "2"}}},
      {"&&x=1&", {{"x", "1"}}},
      {"=5&y=2", {{"y", "2"}}},
      {"q=%41%zz", {{"q", "A%zz"}}},
      {"", {}},
  };
  for (const auto& [query, items] : cases) {
    EXPECT_EQ(ParseQueryItems(query), items) << query;
  }
}

TEST(ParameterListTest, QueryItemsComeBeforeHeadersNamedInLowerCase) {
  // Query names keep their case, while header names are lowercased. ItemsString("days") then finds
  // the query's "DAYS" first, so lookup ignores case and the earliest entry wins.
  const auto params = BuildParameterList(
      Request("GET", "/api/him?DAYS=2&type=", {{"Host", "h"}, {"Days", "3"}, {"X-Thing", "v"}}));
  EXPECT_EQ(Entries(params),
            (Pairs{{"DAYS", "2"}, {"type", ""}, {"host", "h"}, {"days", "3"}, {"x-thing", "v"}}));
  EXPECT_EQ(params.ItemsString("days")->AsString(), "2");
}

TEST(ParameterListTest, ControlHeadersGiveNoEntry) {
  // Matching ignores case, so mixed-case names such as DwAssyncExec are still dropped. Only whole
  // names count: "compression" and "dwaccess" are not control headers.
  const char* controlNames[] = {"dwwelcomemessage",       "DWAccessTag",      "datacompression",
                                "dwencodestrings",        "dwusecript",       "DwAssyncExec",
                                "binaryrequest",          "dwconnectiondefs", "dwservereventname",
                                "x-datacompression-level"};
  for (const char* name : controlNames) {
    const auto params = BuildParameterList(Request("GET", "/ver", {{name, "1"}, {"days", "4"}}));
    EXPECT_EQ(Entries(params), (Pairs{{"days", "4"}})) << name;
    EXPECT_TRUE(IsControlHeader(name)) << name;
  }
  EXPECT_FALSE(IsControlHeader("compression"));
  EXPECT_FALSE(IsControlHeader("dwaccess"));
}

TEST(ParameterListTest, ControlWordsInTheQueryStayParameters) {
  // Only headers are filtered, so the same word sent as a query item stays a parameter.
  const auto params = BuildParameterList(Request("GET", "/ver?datacompression=true"));
  EXPECT_EQ(Entries(params), (Pairs{{"datacompression", "true"}}));
}

TEST(RequestHeaderTest, GetWithQueryHasFiveItems) {
  // The five items are the request line, the raw headers each ending in CRLF, the path, the
  // decoded query as name=value lines, and the raw query. "%201" decodes to " 1" and is trimmed to
  // "1".
  const auto text = BuildRequestHeader(Request("GET", "/api/him?days=%201&type=a%2Fb",
                                               {{"Host", "x"}, {"Authorization", "Basic q"}}));
  ASSERT_EQ(text.Count(), 5u);
  EXPECT_EQ(text[0], "GET /api/him?days=%201&type=a%2Fb HTTP/1.1");
  EXPECT_EQ(text[1], "Host: x\r\nAuthorization: Basic q\r\n");
  EXPECT_EQ(text[2], "/api/him");
  EXPECT_EQ(text[3], "days=1\r\ntype=a/b\r\n");
  EXPECT_EQ(text[4], "days=%201&type=a%2Fb");
}

TEST(RequestHeaderTest, OtherShapesHaveFewerItems) {
  // A POST keeps its query only in the request line. With no headers, only the request line
  // remains.
  EXPECT_EQ(BuildRequestHeader(Request("GET", "/ver", {{"Host", "x"}})).Lines(),
            (std::vector<std::string>{"GET /ver HTTP/1.1", "Host: x\r\n"}));
  EXPECT_EQ(BuildRequestHeader(Request("POST", "/ver?a=1", {{"Host", "x"}})).Lines(),
            (std::vector<std::string>{"POST /ver?a=1 HTTP/1.1", "Host: x\r\n"}));
  EXPECT_EQ(BuildRequestHeader(Request("GET", "/ver")).Lines(),
            (std::vector<std::string>{"GET /ver HTTP/1.1"}));
}

TEST(ParseRequestBytesTest, ReadsCompleteRequestsAndRefusesBadOnes) {
  // The first limit bounds header bytes and the second bounds the body. A 2000-byte header
  // therefore gives 431, and a declared length of 100 gives 413.
  const HttpLimits limits{1024, 64};
  // Header values lose their surrounding blanks, so "  v " becomes "v".
  const auto good = ParseRequestBytes("GET /a?b=1 HTTP/1.1\r\nHost: h\r\nX-Y:  v \r\n\r\n", limits);
  ASSERT_TRUE(good.Request);
  EXPECT_EQ(good.Request->RequestLine(), "GET /a?b=1 HTTP/1.1");
  EXPECT_EQ(good.Request->Headers, (Pairs{{"Host", "h"}, {"X-Y", "v"}}));
  EXPECT_TRUE(good.KeepAlive);

  // An unfinished header block yields neither a request nor a refusal, which means more bytes are
  // needed.
  EXPECT_FALSE(ParseRequestBytes("GET /a HTTP/1.1\r\nHost:", limits).Request);
  EXPECT_FALSE(ParseRequestBytes("GET /a HTTP/1.1\r\nHost:", limits).Refusal);

  const std::pair<std::string, int> refused[] = {
      {"\x01\x02\x03 garbage\r\n\r\n", 400},
      {"GET /a HTTP/9\r\n\r\n", 400},
      {"GET  HTTP/1.1\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"POST /a HTTP/1.1\r\nContent-Length: 100\r\n\r\n", 413},
      {"POST /a HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
  };
  for (const auto& [bytes, status] : refused) {
    const auto outcome = ParseRequestBytes(bytes, limits);
    ASSERT_TRUE(outcome.Refusal) << bytes.substr(0, 40);
    EXPECT_EQ(outcome.Refusal->Status, status) << bytes.substr(0, 40);
  }
}

}  // namespace
