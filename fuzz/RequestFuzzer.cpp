// libFuzzer target: arbitrary bytes through the connections' request parser (behind a read
// buffer bounded as a connection's: chunked bodies, trailers, the header and trailer budget),
// the parameter list and request text builders and the whole REST handling of one request,
// without sockets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/RequestParameters.h"
#include "platform/rest/RequestRouter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IntegerText.h"

namespace {

// Reads every parameter as text and as an integer, as the routes' handlers do.
void ReadEveryParameter(TDWParams& params, std::string& result, TRequestType, int&,
                        const TStringList& header) {
  for (const auto& item : params.Items()) {
    result += item.ParamName() + "=" + item.AsString();
    try {
      result += std::to_string(item.AsInteger());
    } catch (const EConvertError&) {
    }
  }
  result += header.Text();
  if (const auto* npl = params.ItemsString("npl")) result += std::to_string(npl->AsInteger());
}

class FuzzModule : public TServerMethodDataModule {
 public:
  FuzzModule() {
    api.Name = "api";
    TDWEvent him;
    him.Name = "him";
    him.DWParams = {{"days", "0"}, {"type", "all"}, {"npl", "0"}};
    him.OnReplyEventByType = ReadEveryParameter;
    TDWEvent tovrel = him;
    tovrel.Name = "tovrel";
    tovrel.Routes = crGet;
    api.Events = {him, tovrel};
  }
  std::string ClassName() const override { return "TFuzzModule"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api}; }
  TDWServerEvents api;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Small limits reach the budgets' edges with short inputs.
  const ParsedRequest small = ParseRequestBytes(bytes, HttpLimits{256, 64});
  if (small.Refusal && small.Refusal->Status != 400 && small.Refusal->Status != 413 &&
      small.Refusal->Status != 431) {
    __builtin_trap();
  }
  const ParsedRequest parsed = ParseRequestBytes(bytes, HttpLimits{8192, 8192});
  if (parsed.Request) {
    const TServerMethodClass factory = [] { return std::make_unique<FuzzModule>(); };
    const RestReply reply = HandleRestRequest(*parsed.Request, factory);
    if (reply.Status < 200 || reply.Status > 599) __builtin_trap();
  }
  const std::string text(bytes.substr(0, 64));
  try {
    StrToInt(text);
  } catch (const EConvertError&) {
  }
  ParseQueryItems(bytes);
  return 0;
}
