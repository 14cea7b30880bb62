#pragma once
// Reads one HTTP/1 request into a RestRequest under one budget: Boost.Beast's parser finds the
// message's parts, this class decides where they go and what they may cost. It never throws for
// anything the bytes hold; every fault ends the parse with a Beast error code (see RefusalFor).
//
// - Up to kMaxEmptyLines empty lines (CRLF or LF) before the request line are skipped (RFC 9112,
//   2.2); one more is refused (bad_method).
// - The empty lines before the request line, the request line, the header section and the
//   trailer section count together against MaxHeaderBytes (header_limit); trailer fields are
//   counted and dropped: they never become headers or parameters.
// - The body (all chunks together) counts against MaxBodyBytes (body_limit); it is counted and
//   dropped as it arrives, never stored.
// - A Transfer-Encoding whose last coding is not "chunked" is refused (bad_transfer_encoding), so
//   a body is never read as the next request; so is a HTTP/1.1 request without exactly one Host,
//   and any request with more than one (bad_field).

#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rest/HttpLimits.h"
#include "platform/rest/RestRequest.h"

class HttpRequestParser : public boost::beast::http::basic_parser<true> {
 public:
  static constexpr int kMaxEmptyLines = 8;

  explicit HttpRequestParser(const HttpLimits& limits);

  // Before the request line has begun (!got_some()): takes the empty lines that bytes begins
  // with and returns how many bytes they are. need_more when bytes ends in a lone CR; bad_method
  // after too many empty lines; header_limit when they spend the header budget. Whatever else
  // bytes begins with is left for put().
  std::size_t SkipEmptyLines(std::string_view bytes, boost::beast::error_code& error);

  // The request read so far; whole once is_done().
  RestRequest& Request() { return request_; }
  // The bytes the request read so far holds in memory (its head; bodies are never kept).
  std::size_t HeldBytes() const;
  // Valid once is_header_done().
  unsigned Version() const { return version_; }
  boost::beast::http::verb Method() const { return method_; }
  // True when the client waits for "100 Continue" before it sends the body.
  bool ExpectsContinue() const { return expectsContinue_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target,
                       int version, error_code& error) override;
  void on_response_impl(int, string_view, int, error_code& error) override;
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& error) override;
  void on_header_impl(error_code& error) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength,
                         error_code& error) override;
  std::size_t on_body_impl(string_view body, error_code& error) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& error) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body,
                                 error_code& error) override;
  void on_finish_impl(error_code& error) override;

  // Adds bytes of the request line, header or trailer section to the budget; sets header_limit
  // when the budget is spent.
  void Spend(std::size_t bytes, error_code& error);

  const std::size_t maxHeaderBytes_;
  std::size_t headerBytes_ = 0;
  int emptyLines_ = 0;
  std::size_t fieldTextBytes_ = 0;  // names and values of the header fields kept
  RestRequest request_;
  boost::beast::http::verb method_ = boost::beast::http::verb::unknown;
  unsigned version_ = 0;
  int hostFields_ = 0;
  bool sawTransferEncoding_ = false;
  bool expectsContinue_ = false;
  bool inTrailer_ = false;  // the header section is done: fields from here on are trailers
};
