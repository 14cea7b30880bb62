#include "platform/rest/HttpRequestParser.h"

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <limits>
#include <string>

#include "platform/rest/HttpVersion.h"
#include "platform/rtl/UnicodeText.h"

namespace http = boost::beast::http;

namespace {

// ": " and the line break around a field.
constexpr std::size_t kFieldFraming = 4;
// The two blanks and the line break of the request line.
constexpr std::size_t kRequestLineFraming = 4;
// "HTTP/1.1": the version of a request line, which the parser hands over as a number.
constexpr std::size_t kVersionTextSize = sizeof("HTTP/1.1") - 1;

std::string VersionText(unsigned version) {
  return "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10);
}

}  // namespace

HttpRequestParser::HttpRequestParser(const HttpLimits& limits)
    : maxHeaderBytes_(limits.MaxHeaderBytes) {
  header_limit(static_cast<std::uint32_t>(
      std::min<std::size_t>(limits.MaxHeaderBytes, std::numeric_limits<std::uint32_t>::max())));
  body_limit(static_cast<std::uint64_t>(limits.MaxBodyBytes));
  eager(true);  // a body is parsed as far as its bytes have arrived
}

std::size_t HttpRequestParser::SkipEmptyLines(std::string_view bytes, error_code& error) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    std::size_t line = 0;
    if (bytes[used] == '\n') {
      line = 1;
    } else if (bytes[used] == '\r') {
      if (used + 1 == bytes.size()) {
        error = http::error::need_more;
        break;
      }
      if (bytes[used + 1] != '\n') break;
      line = 2;
    } else {
      break;
    }
    if (++emptyLines_ > kMaxEmptyLines) {
      error = http::error::bad_method;
      break;
    }
    Spend(line, error);
    if (error) break;
    used += line;
  }
  return used;
}

std::size_t HttpRequestParser::HeldBytes() const {
  return request_.Method.capacity() + request_.Target.capacity() + request_.Version.capacity() +
         request_.Headers.capacity() * sizeof(decltype(request_.Headers)::value_type) +
         fieldTextBytes_;
}

void HttpRequestParser::Spend(std::size_t bytes, error_code& error) {
  headerBytes_ += bytes;
  if (headerBytes_ > maxHeaderBytes_) error = http::error::header_limit;
}

void HttpRequestParser::on_request_impl(http::verb method, string_view methodText,
                                        string_view target, int version, error_code& error) {
  Spend(methodText.size() + target.size() + kRequestLineFraming + kVersionTextSize, error);
  if (error) return;
  method_ = method;
  version_ = static_cast<unsigned>(version);
  request_.Method.assign(methodText.data(), methodText.size());
  request_.Target.assign(target.data(), target.size());
  request_.Version = VersionText(version_);
}

void HttpRequestParser::on_response_impl(int, string_view, int, error_code& error) {
  error = http::error::bad_method;  // never called for a request parser
}

void HttpRequestParser::on_field_impl(http::field name, string_view nameText, string_view value,
                                      error_code& error) {
  Spend(nameText.size() + value.size() + kFieldFraming, error);
  if (error || inTrailer_) return;
  request_.Headers.emplace_back(std::string(nameText), std::string(value));
  fieldTextBytes_ += nameText.size() + value.size();
  switch (name) {
    case http::field::host:
      ++hostFields_;
      break;
    case http::field::transfer_encoding:
      sawTransferEncoding_ = true;
      break;
    case http::field::expect:
      expectsContinue_ = SameTextAscii(TrimAsciiBlanks(value), "100-continue");
      break;
    default:
      break;
  }
}

void HttpRequestParser::on_header_impl(error_code& error) {
  inTrailer_ = true;
  // Without "chunked" as the last coding the body's end is unknown (RFC 9112, 6.3).
  if (sawTransferEncoding_ && !chunked()) {
    error = http::error::bad_transfer_encoding;
    return;
  }
  if (hostFields_ > 1 || (version_ >= kHttp11 && hostFields_ == 0)) error = http::error::bad_field;
}

// The parser has checked a stated length against the body limit; no route reads a body, so
// nothing is kept for it.
void HttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) {}

std::size_t HttpRequestParser::on_body_impl(string_view body, error_code&) {
  request_.BodyBytes += body.size();
  return body.size();
}

void HttpRequestParser::on_chunk_header_impl(std::uint64_t, string_view extensions,
                                             error_code& error) {
  Spend(extensions.size(), error);
}

std::size_t HttpRequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  request_.BodyBytes += body.size();
  return body.size();
}

void HttpRequestParser::on_finish_impl(error_code&) {}
