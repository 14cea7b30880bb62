// SQL text in every "him" parameter, in the query and as a header: each request gets exactly the
// reply its values call for (the rows of a type spelled that way, an empty array, or a 500
// error), and no database file changes.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "FolderSnapshot.h"
#include "LabModel.h"
#include "ProcessData.h"
#include "ServiceFixture.h"

namespace {

constexpr int kHostileHeat = 100000;

const std::vector<std::string>& Payloads() {
  static const std::vector<std::string> payloads = {
      "x' or '1'='1",
      "X' OR '1'='1",
      "1; drop table probs",
      "0 or 1=1",
      "1) union select * from probs --",
      "1 union all select 1",
      "'); drop table probs; --",
      "' || (select count(*) from probs) || '",
      "'; attach database 'hostile.sqlite' as h; --",
      "1 --",
      "--",
      "1'--",
      "/* */ 1",
      "1 /*",
      "\\'",
      ":days",
      ":rowEnd",
      "?",
      "?1",
      "sysdate",
      "\"probs\"",
  };
  return payloads;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every byte but the unreserved ones percent-encoded.
std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// The standard samples, and today one sample of heat kHostileHeat per distinct lower-cased
// payload whose type is that payload: a type filter spelled like it must find exactly that one.
LabModel HostileModel() {
  std::vector<LabSample> samples = LabModel::Standard().Samples();
  std::vector<std::string> seen;
  for (const std::string& payload : Payloads()) {
    const std::string lowered = AsciiLower(payload);
    if (std::find(seen.begin(), seen.end(), lowered) != seen.end()) continue;
    seen.push_back(lowered);
    const int number = 500 + static_cast<int>(seen.size());
    samples.push_back(
        {lowered, lowered, 0, 20, static_cast<int>(seen.size()), kHostileHeat, number});
  }
  return LabModel(std::move(samples));
}

class HostileInputTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    model_ = new LabModel(HostileModel());
    server_ = new ServiceServer(ProcessData(), model_->InsertStatements());
    lab_ = TakeSnapshot(server_->lab.Folder());
    asutp_ = TakeSnapshot(server_->asutp.Folder());
    workingFolder_ = EntryNames(std::filesystem::current_path().string());
  }
  static void TearDownTestSuite() {
    // Nothing that any request sent wrote to a database file or created one.
    EXPECT_TRUE(TakeSnapshot(server_->lab.Folder()) == lab_);
    EXPECT_TRUE(TakeSnapshot(server_->asutp.Folder()) == asutp_);
    EXPECT_TRUE(EntryNames(std::filesystem::current_path().string()) == workingFolder_);
    delete server_;
    delete model_;
    server_ = nullptr;
    model_ = nullptr;
  }

  // The request with one parameter carried in the query or as a header.
  static http_test::Reply Send(const std::string& query, const std::string& name,
                               const std::string& value, bool asHeader) {
    if (asHeader) return server_->Get("/him" + query, {{name, value}});
    return server_->Get("/him" + query + (query.empty() ? "?" : "&") + name + "=" +
                        PercentEncode(value));
  }

  static void ExpectRows(const http_test::Reply& reply, const std::vector<int>& expected) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(model_->CheckReply(reply.body, expected), "");
  }

  // A failure of the database statement: status 500 with the database's message, no rows.
  static void ExpectStatementFailure(const http_test::Reply& reply) {
    EXPECT_EQ(reply.status, 500) << reply.body;
    EXPECT_FALSE(reply.body.empty());
    EXPECT_NE(reply.body.front(), '[') << reply.body;
  }

  static LabModel* model_;
  static ServiceServer* server_;
  static FolderSnapshot lab_, asutp_;
  static std::set<std::string> workingFolder_;
};

LabModel* HostileInputTest::model_ = nullptr;
ServiceServer* HostileInputTest::server_ = nullptr;
FolderSnapshot HostileInputTest::lab_, HostileInputTest::asutp_;
std::set<std::string> HostileInputTest::workingFolder_;

TEST_P(HostileInputTest, TypeFindsOnlyTheTypeSpelledSo) {
  const std::string lowered = AsciiLower(GetParam());
  for (bool asHeader : {false, true}) {
    SCOPED_TRACE(asHeader ? "header" : "query");
    ExpectRows(Send("", "type", GetParam(), asHeader), model_->Select(0, 0, lowered, 0, 10));
    ExpectRows(Send("?npl=" + std::to_string(kHostileHeat), "type", GetParam(), asHeader),
               model_->Select(kHostileHeat, 0, lowered, 0, 10));
  }
}

TEST_P(HostileInputTest, NplThatIsNoNumberFailsTheConversion) {
  for (bool asHeader : {false, true}) {
    SCOPED_TRACE(asHeader ? "header" : "query");
    const auto reply = Send("", "npl", GetParam(), asHeader);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "'" + GetParam() + "' is not a valid integer value");
  }
}

TEST_P(HostileInputTest, DaysAndRowRangeThatAreNoNumbersFailTheStatement) {
  for (bool asHeader : {false, true}) {
    SCOPED_TRACE(asHeader ? "header" : "query");
    for (const char* name : {"days", "rowstart", "rowend"}) {
      SCOPED_TRACE(name);
      ExpectStatementFailure(Send("", name, GetParam(), asHeader));
    }
    // In heat-number mode the day is not read.
    ExpectRows(Send("?npl=" + std::to_string(kHostileHeat), "days", GetParam(), asHeader),
               model_->Select(kHostileHeat, 0, "all", 0, 10));
  }
}

INSTANTIATE_TEST_SUITE_P(Payloads, HostileInputTest, ::testing::ValuesIn(Payloads()));

// Text that only a query can carry: line breaks and NUL characters inside the type stay inside
// its literal; blanks and control characters around a value are trimmed like blanks.
TEST(HostileQueryOnlyTest, ControlCharactersInTheTypeMatchNothing) {
  using namespace std::string_literals;
  const LabModel model = HostileModel();
  ServiceServer server(ProcessData(), model.InsertStatements());
  const FolderSnapshot before = TakeSnapshot(server.lab.Folder());
  for (const std::string& type : {"x\n' or 1=1 --"s, "x\r\n--"s, "x\n/*"s, "x\n:days"s,
                                  "x\0' or '1'='1"s, "st\0eel"s, "steel\0x"s, "\0\0x"s}) {
    const auto reply = server.Get("/him?type=" + PercentEncode(type));
    EXPECT_EQ(reply.status, 200) << PercentEncode(type) << ": " << reply.body;
    EXPECT_EQ(reply.body, "[]") << PercentEncode(type);
  }
  EXPECT_EQ(model.CheckReply(server.Get("/him?type=%00%01steel%09%02").body,
                             model.Select(0, 0, "steel", 0, 10)),
            "");
  EXPECT_TRUE(TakeSnapshot(server.lab.Folder()) == before);
}

}  // namespace
