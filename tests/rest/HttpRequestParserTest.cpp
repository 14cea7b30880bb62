// The connections' request parser, through ParseRequestBytes (the same parser behind the same
// bounded buffer): one budget for leading empty lines, header and trailer sections, trailers
// dropped, bodies counted and dropped, a few empty lines before the request line skipped,
// framing that could smuggle a second request refused, Host required once, absolute-form targets
// routed by their path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/RequestParameters.h"

namespace {

// kHeaderLimit is the one budget that leading empty lines, the request line, the headers and the
// trailers all draw from. The cases below are sized against it. kBodyLimit lets the 1000-byte body
// through, but two chunks of 0x300 (1536 bytes) go over it.
constexpr std::size_t kHeaderLimit = 4096;
constexpr std::size_t kBodyLimit = 1024;

ParsedRequest Parse(const std::string& bytes) {
  HttpLimits limits;
  limits.MaxHeaderBytes = kHeaderLimit;
  limits.MaxBodyBytes = kBodyLimit;
  return ParseRequestBytes(bytes, limits);
}

// The body is a 3-byte chunk and a 2-byte chunk carrying the extension ";ext=1", so BodyBytes
// should be 5. head goes in before Transfer-Encoding, and the trailer fields go between the last
// chunk "0" and the final empty line.
std::string Chunked(const std::string& head, const std::string& trailer) {
  return "POST /ver HTTP/1.1\r\nHost: x\r\n" + head +
         "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n" + trailer + "\r\n";
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A request whose line and header spend exactly the header budget when padBytes is 4059 (the
// request line counts 19, Host 9, X-Pad 9 plus the pad).
std::string PaddedGet(std::size_t padBytes) {
  // 19 + 9 + 9 = 37, so kHeaderLimit - 37 = 4059 fills the budget exactly; the final empty line is
  // not charged.
  return "GET /ver HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(padBytes, 'p') + "\r\n\r\n";
}

TEST(HttpRequestParserTest, ChunkedBodyIsCountedAndTrailerFieldsAreDropped) {
  // The trailer's second Host is dropped rather than refused as a duplicate, and it never joins
  // Headers.
  const auto parsed = Parse(Chunked("", "X-Trailer: t\r\nHost: evil\r\n"));
  // "incomplete" is printed when the parser returned neither a request nor a refusal, that is, it
  // wanted more bytes.
  ASSERT_TRUE(parsed.Request) << (parsed.Refusal ? parsed.Refusal->Body : "incomplete");
  EXPECT_EQ(parsed.Request->BodyBytes, 5u);
  EXPECT_EQ(parsed.Request->Headers, (std::vector<std::pair<std::string, std::string>>{
                                         {"Host", "x"}, {"Transfer-Encoding", "chunked"}}));
  // HTTP/1.1 with no Connection field keeps the connection open.
  EXPECT_TRUE(parsed.KeepAlive);
}

TEST(HttpRequestParserTest, BodyIsCountedAndTheRequestAfterItStandsApart) {
  const auto parsed = Parse("POST /ver HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" +
                            std::string(1000, 'b'));
  ASSERT_TRUE(parsed.Request) << (parsed.Refusal ? parsed.Refusal->Body : "incomplete");
  EXPECT_EQ(parsed.Request->BodyBytes, 1000u);
  // With neither Content-Length nor Transfer-Encoding there is no body.
  EXPECT_EQ(Parse("GET /ver HTTP/1.1\r\nHost: x\r\n\r\n").Request->BodyBytes, 0u);
}

struct RefusedCase {
  const char* what;
  std::string bytes;
  int status;
};

TEST(HttpRequestParserTest, RefusesWhatCouldCrashSwellOrSmuggle) {
  // half is 2048 bytes. A header and a trailer of that size each fit alone, but together they go
  // over the shared budget.
  const std::string half(kHeaderLimit / 2, 'h');
  // 431 means a section or chunk line is over the header budget, 413 means the body is over
  // kBodyLimit, and 400 means bad framing. With gzip last, the body length is unknown, so the
  // following GET could be read as a second request. Host is required even at HTTP/1.0 when it
  // appears twice. Eight empty lines are the most allowed. The last case adds 16 bytes of empty
  // lines to a request already at the full budget.
  const RefusedCase cases[] = {
      {"trailer name of 70000 bytes", Chunked("", std::string(70000, 'n') + ": v\r\n"), 431},
      {"trailer value of 70000 bytes", Chunked("", "X-T: " + std::string(70000, 'v') + "\r\n"),
       431},
      {"trailer of many small fields",
       Chunked("",
               [] {
                 std::string fields;
                 // 2000 fields of at least 8 bytes each are far over 4096, though no single field
                 // is large.
                 for (int i = 0; i < 2000; ++i) fields += "X-" + std::to_string(i) + ": v\r\n";
                 return fields;
               }()),
       431},
      {"header and trailer together over the limit",
       Chunked("X-Head: " + half + "\r\n", "X-Tail: " + half + "\r\n"), 431},
      {"chunk extension over the buffer",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1;" +
           std::string(3 * kHeaderLimit, 'e') + "\r\nx\r\n0\r\n\r\n",
       431},
      {"chunked body over the limit",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string("300\r\n") + std::string(0x300, 'b') + "\r\n300\r\n" +
           std::string(0x300, 'b') + "\r\n0\r\n\r\n",
       413},
      {"gzip as the last coding",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"
       "GET /tovrel HTTP/1.1\r\nHost: x\r\n\r\n",
       400},
      {"identity after chunked",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
       400},
      {"HTTP/1.1 without Host", "GET /ver HTTP/1.1\r\n\r\n", 400},
      {"two Host fields", "GET /ver HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"two Host fields at HTTP/1.0", "GET /ver HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"nine empty lines before the request line",
       Repeated("\r\n", 9) + "GET /ver HTTP/1.0\r\n\r\n", 400},
      {"nine bare line feeds before the request line",
       Repeated("\n", 9) + "GET /ver HTTP/1.0\r\n\r\n", 400},
      {"a carriage return without its line feed", "\rGET /ver HTTP/1.0\r\n\r\n", 400},
      {"empty lines spending the last of the header budget",
       Repeated("\r\n", 8) + PaddedGet(kHeaderLimit - 37), 431},
  };
  // ASSERT_TRUE ends the whole test at the first case without a refusal, because the next line
  // reads through it.
  for (const auto& [what, bytes, status] : cases) {
    SCOPED_TRACE(what);
    const auto parsed = Parse(bytes);
    EXPECT_FALSE(parsed.Request);
    ASSERT_TRUE(parsed.Refusal);
    EXPECT_EQ(parsed.Refusal->Status, status) << parsed.Refusal->Body;
  }
}

TEST(HttpRequestParserTest, AcceptsTheShapesThatAreSound) {
  // These pass: HTTP/1.0 without Host; the absolute, asterisk and authority forms; gzip before a
  // final chunked; a quarter-budget header plus a quarter-budget trailer; eight empty lines as
  // CRLF, as bare LF or mixed. The last two are PaddedGet at exactly the budget, and again with
  // the pad cut by 16 to pay for eight CRLFs.
  const std::string sound[] = {
      "GET /ver HTTP/1.0\r\n\r\n",
      "GET http://plant:8081/api/ver?x=1 HTTP/1.1\r\nHost: plant\r\n\r\n",
      "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n",
      "CONNECT plant:443 HTTP/1.1\r\nHost: plant:443\r\n\r\n",
      "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
      Chunked("X-Head: " + std::string(kHeaderLimit / 4, 'h') + "\r\n",
              "X-Tail: " + std::string(kHeaderLimit / 4, 't') + "\r\n"),
      Repeated("\r\n", 8) + "GET /ver HTTP/1.0\r\n\r\n",
      Repeated("\n", 8) + "GET /ver HTTP/1.0\r\n\r\n",
      "\n\r\n\n\r\nGET /ver HTTP/1.0\r\n\r\n",
      PaddedGet(kHeaderLimit - 37),
      Repeated("\r\n", 8) + PaddedGet(kHeaderLimit - 37 - 16),
  };
  for (const std::string& bytes : sound) {
    SCOPED_TRACE(bytes.substr(0, 40));
    const auto parsed = Parse(bytes);
    EXPECT_TRUE(parsed.Request) << (parsed.Refusal ? parsed.Refusal->Body : "incomplete");
  }
  // The skipped lines are no part of the request.
  EXPECT_EQ(Parse("\n\r\nGET /ver HTTP/1.0\r\n\r\n").Request->RequestLine(), "GET /ver HTTP/1.0");
}

TEST(OriginFormTest, AbsoluteFormTargetsAreRoutedByTheirPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/ver", "/ver"},
      {"HTTP://h:8081/api/him?days=1", "/api/him?days=1"},
      {"https://user@h/x/api/ver", "/x/api/ver"},
      {"http://h", "/"},
      {"http://h?a=1", "?a=1"},
      {"/ver?u=http://h/x", "/ver?u=http://h/x"},
      {"ver", "ver"},
      {"*", "*"},
      {"plant:443", "plant:443"},
  };
  for (const auto& [target, origin] : cases) {
    EXPECT_EQ(OriginForm(target), origin) << target;
  }
  // SplitTarget strips the authority the same way, then splits at '?' and drops the '?' itself.
  EXPECT_EQ(SplitTarget("http://h/api/him?days=2").first, "/api/him");
  EXPECT_EQ(SplitTarget("http://h/api/him?days=2").second, "days=2");
}

}  // namespace
