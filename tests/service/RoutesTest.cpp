// The four routes over HTTP: bodies, headers, addressing, methods, error replies, and which
// requests reach the log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Three converter units at work, and one casting unit's speed and another's length.
std::vector<std::pair<std::string, std::string>> ProcessData() {
  // The CNV rows are inserted as 3, 1, 2 while kTovrelBody lists 1001, 2002, 3003. The expected
  // order therefore does not follow insertion order.
  return {
      {"EPP", "INSERT INTO EPP_CAT_OPER VALUES (11, 'Продувка', 30);"},
      {"EPP", "INSERT INTO EPP_CAT_OPER VALUES (12, 'Завалка', 30);"},
      {"EPP", "INSERT INTO EPP_CAT_OPER VALUES (13, 'Слив \"А\"', 30);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (3, 13, 272, 3003);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (1, 11, 272, 1001);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (2, 12, 272, 2002);"},
      {"MNLZ", "INSERT INTO V_DYN_MNLZ VALUES (1, 250, '2', 11, 2460000.5);"},
      {"MNLZ", "INSERT INTO V_DYN_MNLZ VALUES (2, 251, '4', 22, 2460000.5);"},
      {"MNLZ", "INSERT INTO V_DYN_MNLZ VALUES (3, 300, '1', 33, 2460000.5);"},
  };
}

// Each CNV row's last value appears as PL_NUM beside the EPP operation with the same code. Numbers
// come out as strings, and the embedded quotes appear as \".
const std::string kTovrelBody = R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)"
                                R"({"PL_NUM":"2002","name":"Завалка","code_oper":"12"},)"
                                R"({"PL_NUM":"3003","name":"Слив \"А\"","code_oper":"13"}])";

// Unit 1 has the speed (id 250), unit 2 the length (id 251); every unit lists both captions.
const std::string kDynMnlzBody = R"([{"num_pl":"11","V,м/мин":"2","L, м":""},)"
                                 R"({"num_pl":"","V,м/мин":"","L, м":"4"},)"
                                 R"({"num_pl":"","V,м/мин":"","L, м":""},)"
                                 R"({"num_pl":"","V,м/мин":"","L, м":""}])";

const std::string kVerBody = "{\"Версия\": \"вер.31.12.2023\"}";

class RoutesTest : public ::testing::Test {
 protected:
  RoutesTest() : server_(ProcessData(), {}) {}

  void ExpectRouteHeaders(const http_test::Reply& reply) {
    // Error replies carry these headers too. Content-Length is compared with the body's byte
    // count, so each Cyrillic character counts twice.
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.Header("Content-Encoding"), "utf-8");
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
  }

  ServiceServer server_;
};

TEST_F(RoutesTest, VerReturnsTheVersionObjectWithItsOneBlank) {
  const auto reply = server_.Get("/ver");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kVerBody);
  ExpectRouteHeaders(reply);
  EXPECT_NE(reply.body.substr(0, 3), "\xEF\xBB\xBF");  // no byte-order mark
}

TEST_F(RoutesTest, VerWithAnUnreadableDateCarriesAnEmptyVersion) {
  // An empty version date still gives a well-formed object, with an empty string value.
  server_.host.Version = "";
  EXPECT_EQ(server_.Get("/ver").body, "{\"Версия\": \"\"}");
}

TEST_F(RoutesTest, TovrelReturnsTheConverterUnits) {
  const auto reply = server_.Get("/tovrel");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kTovrelBody);
  ExpectRouteHeaders(reply);
}

TEST_F(RoutesTest, DynmnlzReturnsTheCastingUnits) {
  const auto reply = server_.Get("/dynmnlz");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kDynMnlzBody);
  ExpectRouteHeaders(reply);
}

TEST_F(RoutesTest, EveryRequestRereadsTheDatabase) {
  // The lab database starts empty, so the first reply is "[]". A sample dated JulianNow falls
  // inside the default days=0 window, so the second request must show it.
  EXPECT_EQ(server_.Get("/him").body, "[]");
  server_.lab.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB) VALUES ('t', " +
                              std::to_string(JulianNow()) + ", 1, 77);");
  EXPECT_EQ(ValuesOf(server_.Get("/him").body, kSampleNumber), std::vector<std::string>{"77"});
}

TEST_F(RoutesTest, PathsThatReachAnEvent) {
  // The event name may stand alone or follow an "api" or "tdmserver.api" segment in any case. That
  // segment may itself follow another, as in /x/api/ver. All six requests reach the handler and
  // are logged.
  for (const char* path :
       {"/ver", "/api/ver", "/API/VER", "/tdmserver.api/ver", "/TDMServer.Api/Ver", "/x/api/ver"}) {
    const auto reply = server_.Get(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.body, kVerBody) << path;
  }
  EXPECT_EQ(server_.host.LoggedRequestLines().size(), 6u);
}

TEST_F(RoutesTest, UnknownPathsGet404AndAreNotLogged) {
  // "/x/ver" has the wrong segment before the name, "/api/" has no name and "/api/ver/x" has one
  // segment too many. Logging happens only once an event is found.
  for (const char* path : {"/x/ver", "/nothing", "/api/", "/api/ver/x"}) {
    const auto reply = server_.Get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body, "Event not found...") << path;
    ExpectRouteHeaders(reply);
  }
  EXPECT_TRUE(server_.host.LoggedRequestLines().empty());
}

TEST_F(RoutesTest, TovrelAcceptsOnlyGetAndRefusalsAreNotLogged) {
  // Only tovrel limits its methods. Refused requests get 403 and are not logged.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
    const auto reply = server_.Request(method, "/tovrel");
    EXPECT_EQ(reply.status, 403) << method;
    EXPECT_EQ(reply.body, "Request rejected. Acceptable HTTP methods: GET") << method;
    ExpectRouteHeaders(reply);
  }
  EXPECT_TRUE(server_.host.LoggedRequestLines().empty());
}

TEST_F(RoutesTest, OtherRoutesServeEveryMethodLikeGet) {
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
    // Four methods times three routes gives the twelve logged lines.
    EXPECT_EQ(server_.Request(method, "/ver").body, kVerBody) << method;
    EXPECT_EQ(server_.Request(method, "/dynmnlz").body, kDynMnlzBody) << method;
    EXPECT_EQ(server_.Request(method, "/him").status, 200) << method;
  }
  EXPECT_EQ(server_.host.LoggedRequestLines().size(), 12u);
}

TEST_F(RoutesTest, HeadAndOptionsReachNoHandler) {
  // HEAD and OPTIONS are answered with an empty 200 that still carries the CORS header, and they
  // are never logged.
  for (const char* method : {"HEAD", "OPTIONS"}) {
    const auto reply = server_.Request(method, "/ver");
    EXPECT_EQ(reply.status, 200) << method;
    EXPECT_EQ(reply.body, "") << method;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*") << method;
  }
  EXPECT_TRUE(server_.host.LoggedRequestLines().empty());
}

TEST_F(RoutesTest, EachHandledRequestIsLoggedOnceWithItsRequestLine) {
  server_.Get("/ver");
  server_.Get("/api/tovrel");
  server_.Get("/dynmnlz?x=1");
  // The failed npl parse happens after the request line is logged, so failures are still counted.
  // The logged line keeps the query string.
  server_.Get("/him?npl=12a");  // fails after logging
  EXPECT_EQ(server_.host.LoggedRequestLines(),
            (std::vector<std::string>{"GET /ver HTTP/1.1", "GET /api/tovrel HTTP/1.1",
                                      "GET /dynmnlz?x=1 HTTP/1.1", "GET /him?npl=12a HTTP/1.1"}));
}

// The message the data-access layer gives for a database folder that does not exist.
std::string ConnectMessage(const std::string& folder, const std::string& account) {
  // A fresh session connects to the missing folder so the test learns the exact message a route
  // must echo. A successful connect fails the test.
  TOraSession session;
  session.Server = folder;
  session.Username = account;
  try {
    session.Connect();
  } catch (const std::exception& error) {
    return error.what();
  }
  ADD_FAILURE() << "connect to " << folder << " succeeded";
  return {};
}

// Moves a data-module session to a folder that does not exist, as if the database went away.
// No request runs meanwhile.
void LoseDatabase(TDM& dm, TOraSession& session, const std::string& missingFolder) {
  // The queries are closed and the session disconnected before it is repointed, so the next
  // request has to connect to the missing folder.
  dm.qDynMnlz.Close();
  dm.qTovrel.Close();
  dm.qHim.Close();
  session.Disconnect();
  session.Server = missingFolder;
  session.ServerShown = missingFolder;
}

TEST_F(RoutesTest, DatabaseOutOfReachGives500WithTheLayersMessageAndIsLogged) {
  // Both messages come from the same missing folder but differ by account. The failed requests are
  // still logged, three in all.
  const std::string missing = server_.asutp.Folder() + "-gone";
  const std::string asutpMessage = ConnectMessage(missing, "ASUTP");
  const std::string labMessage = ConnectMessage(missing, "LAB");
  ASSERT_FALSE(asutpMessage.empty());
  LoseDatabase(*server_.dm, server_.dm->DBAsutp, missing);
  LoseDatabase(*server_.dm, server_.dm->DBHim, missing);

  for (const char* path : {"/tovrel", "/dynmnlz"}) {
    const auto reply = server_.Get(path);
    EXPECT_EQ(reply.status, 500) << path;
    EXPECT_EQ(reply.body, asutpMessage) << path;
    ExpectRouteHeaders(reply);
  }
  const auto him = server_.Get("/him");
  EXPECT_EQ(him.status, 500);
  EXPECT_EQ(him.body, labMessage);
  EXPECT_EQ(server_.host.LoggedRequestLines().size(), 3u);
  EXPECT_EQ(server_.Get("/ver").body, kVerBody);  // needs no database
}

TEST_F(RoutesTest, MissingDataModuleGives500) {
  // The data module is dropped only while the server is inactive, so no request can be using it.
  // The port is read again because ServicePort 0 lets the system choose anew on activation.
  server_.server->SetActive(false);
  server_.dm.reset();
  server_.server->SetActive(true);
  const std::uint16_t port = server_.server->BoundPort();
  const auto reply = http_test::Get(port, "/tovrel");
  EXPECT_EQ(reply.status, 500);
  EXPECT_FALSE(reply.body.empty());
}

}  // namespace
