// All four routes at once from many keep-alive connections: every reply complete and right, and
// every "him" reply carrying its own request's selection.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "LabModel.h"
#include "LoadDriver.h"
#include "ProcessData.h"
#include "ServiceFixture.h"

namespace {

// A check that accepts status 200 with exactly this body.
std::function<std::string(int, const std::string&)> ExactReply(std::string expected) {
  return [expected = std::move(expected)](int status, const std::string& body) -> std::string {
    if (status != 200 || body != expected) {
      return "status " + std::to_string(status) + " body " + body;
    }
    return {};
  };
}

TEST(MixedLoadTest, ManyConnectionsOnAllRoutesGetTheirOwnReplies) {
  const LabModel model = LabModel::Standard();
  ServiceServer server(ProcessData(), model.InsertStatements());
  const std::vector<HimCase> cases = model.Cases();

  // The fixed routes answer the same text every time; taken once before the load.
  std::map<std::string, std::string> fixed;
  for (const char* route : {"/ver", "/tovrel", "/dynmnlz"}) {
    const auto reply = server.Get(route);
    ASSERT_EQ(reply.status, 200) << route << ": " << reply.body;
    fixed[route] = reply.body;
  }
  ASSERT_NE(fixed["/tovrel"].find("3003"), std::string::npos) << fixed["/tovrel"];
  ASSERT_NE(fixed["/dynmnlz"].find("\"11\""), std::string::npos) << fixed["/dynmnlz"];

  const LoadPicker pick = [&](int connection, int iteration) {
    LoadRequest request;
    const int kind = (connection + iteration) % 6;
    if (kind < 3) {
      static const char* const kFixed[] = {"/ver", "/tovrel", "/dynmnlz"};
      request.target = kFixed[kind];
      request.check = ExactReply(fixed.at(request.target));
      if (kind != 1 && iteration % 4 == 1) request.method = "POST";  // served like GET
      return request;
    }
    const HimCase& himCase = cases[(connection * 31 + iteration * 17) % cases.size()];
    request.target = himCase.target;
    if (iteration % 5 == 2) request.method = "PUT";
    request.check = [&model, &himCase](int status, const std::string& body) -> std::string {
      if (status != 200) return "status " + std::to_string(status) + " body " + body;
      return model.CheckReply(body, himCase.expected);
    };
    return request;
  };

  LoadOptions options;
  options.connections = 256;
  options.duration = std::chrono::milliseconds(kSanitizedBuild ? 1500 : 3000);
  LoadResult result;
  RunLoad(server.server->BoundPort(), options, pick, result);

  EXPECT_EQ(result.Failures(), 0) << result.FirstFailures();
  EXPECT_GE(result.Replies(), options.connections);  // every connection was served
  for (const char* route : {"ver", "tovrel", "dynmnlz", "him"}) {
    EXPECT_GT(result.RepliesOf(route), 0) << route;
  }
  std::printf("[ load     ] %ld replies (%ld him) on %d connections\n", result.Replies(),
              result.RepliesOf("him"), options.connections);
}

}  // namespace
