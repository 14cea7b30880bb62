// Which lane each route's handler runs on: "ver" on the thread that read the request (it touches
// no database), "tovrel" and "dynmnlz" on the process-control session's lane, "him" on the
// laboratory session's, so that neither database's waiting requests hold up the other's.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ServiceFixture.h"
#include "service/UDmServer.h"

TEST(LaneRoutesTest, EachDatabaseHasItsLaneAndVerNone) {
  RecordingHost host;
  TDMServer module(host);
  std::map<std::string, std::string> lanes;
  for (const TDWEvent& event : module.api.Events) lanes[event.Name] = event.Lane;
  EXPECT_EQ(lanes["ver"], "");
  EXPECT_FALSE(lanes["tovrel"].empty());
  EXPECT_EQ(lanes["dynmnlz"], lanes["tovrel"]);
  EXPECT_FALSE(lanes["him"].empty());
  EXPECT_NE(lanes["him"], lanes["tovrel"]);
}
