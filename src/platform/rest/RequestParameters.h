#pragma once
// Builds what a handler receives from one request: the parameter list (query items, then
// request headers) and the request's text (RequestHeader).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rest/RestRequest.h"
#include "platform/rest/TDWParams.h"
#include "platform/rtl/TStringList.h"

// Decodes "%XY" escapes. An invalid escape ("%", "%4", "%zz") is kept as it stands; "+" stays
// "+" (only percent-escapes are decoded).
std::string PercentDecode(std::string_view text);

// An absolute-form target ("http://host:port/path?query") as its origin form ("/path?query"):
// what follows the scheme's "://" and the authority ("/" when nothing does); any other target
// unchanged.
std::string_view OriginForm(std::string_view target);

// The target (in origin form, see OriginForm) split into path and query at the first "?"; the
// query is empty without one.
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target);

// The query's items: split at "&", each item at its first "=" into name and value, both
// percent-decoded and trimmed of blanks. Items that are empty or have an empty name are skipped.
std::vector<std::pair<std::string, std::string>> ParseQueryItems(std::string_view query);

// True for a header whose lower-cased name contains one of the layer's control words; such
// headers give no parameter.
bool IsControlHeader(std::string_view headerName);

// Query items first, then one entry per header (lower-cased name) except the control headers.
TDWParams BuildParameterList(const RestRequest& request);

// The request line (trimmed); one item with every header line followed by "\r\n"; for a GET
// whose target carries a query: the path, the decoded "name=value" lines each followed by "\r\n",
// and the query as received.
TStringList BuildRequestHeader(const RestRequest& request);
