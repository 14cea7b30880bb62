// Which routes may run on the thread that read the request: only "ver", which touches neither a
// database nor a lock that a query holds.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ServiceFixture.h"
#include "service/UDmServer.h"

TEST(NeverWaitsRoutesTest, OnlyVerRunsWithoutAWorker) {
  RecordingHost host;
  TDMServer module(host);
  std::map<std::string, bool> neverWaits;
  for (const TDWEvent& event : module.api.Events) neverWaits[event.Name] = event.NeverWaits;
  const std::map<std::string, bool> expected = {
      {"ver", true}, {"tovrel", false}, {"dynmnlz", false}, {"him", false}};
  EXPECT_EQ(neverWaits, expected);
}
