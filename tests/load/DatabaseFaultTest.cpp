// The laboratory database file removed, replaced, emptied in place, locked by a writer, left with
// a hot journal or unreadable while requests run: those requests fail with status 500 and a
// message that says why, the other routes go on, nothing hangs, and normal replies return once
// the file is back. A session looks at its folder at most once a second, so a file removed or
// replaced shows within about that (the tests poll with a generous deadline).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "ExclusiveLock.h"
#include "HotJournal.h"
#include "LabModel.h"
#include "LoadDriver.h"
#include "ProcessData.h"
#include "ServiceFixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kDayTarget = "/him?days=1";

class DatabaseFaultTest : public ::testing::Test {
 protected:
  DatabaseFaultTest()
      : model_(LabModel::Standard()), server_(ProcessData(), model_.InsertStatements()) {
    for (const char* route : {"/ver", "/tovrel", "/dynmnlz"})
      fixed_[route] = server_.Get(route).body;
    labFile_ = server_.lab.SchemaFile("LAB");
    keptFile_ = labFile_ + ".kept";
  }

  // Requests on a few connections in the background while a test changes the file: every
  // "him" reply is either right for one of the models or a 500 with a message; every other
  // route's reply is exactly its usual one.
  class BackgroundLoad {
   public:
    BackgroundLoad(DatabaseFaultTest& test, bool withHim, const LabModel* replacement = nullptr)
        : test_(test), withHim_(withHim), replacement_(replacement) {
      options_.connections = 6;
      options_.duration = std::chrono::seconds(60);
      options_.stop = &stop_;
      options_.stepLimit = std::chrono::seconds(30);
      thread_ = std::thread([this] {
        RunLoad(
            test_.server_.server->BoundPort(), options_,
            [this](int connection, int iteration) { return Pick(connection, iteration); }, result_);
      });
    }
    ~BackgroundLoad() { Stop(); }

    // Stops the load and returns its result.
    const LoadResult& Stop() {
      stop_ = true;
      if (thread_.joinable()) thread_.join();
      return result_;
    }

   private:
    LoadRequest Pick(int connection, int iteration) {
      LoadRequest request;
      const int kind = (connection + iteration) % (withHim_ ? 4 : 3);
      if (kind == 3) {
        request.target = kDayTarget;
        request.check = [this](int status, const std::string& body) -> std::string {
          return test_.CheckHimDuringFault(status, body, replacement_);
        };
        return request;
      }
      static const char* const kFixed[] = {"/ver", "/tovrel", "/dynmnlz"};
      request.target = kFixed[kind];
      request.check = [expected = test_.fixed_.at(kFixed[kind])](int status,
                                                                 const std::string& body) {
        return status == 200 && body == expected ? std::string()
                                                 : std::to_string(status) + " " + body;
      };
      return request;
    }

    DatabaseFaultTest& test_;
    const bool withHim_;
    const LabModel* replacement_;
    std::atomic<bool> stop_{false};
    LoadOptions options_;
    LoadResult result_;
    std::thread thread_;
  };

  std::string CheckHimDuringFault(int status, const std::string& body,
                                  const LabModel* replacement) const {
    if (status == 500)
      return IsErrorMessage(body) ? std::string() : "500 without a message: " + body;
    if (status != 200) return "status " + std::to_string(status) + ": " + body;
    const std::string problem = model_.CheckReply(body, model_.Select(0, 1, "all", 0, 10));
    if (problem.empty() || !replacement) return problem;
    return replacement->CheckReply(body, replacement->Select(0, 1, "all", 0, 10));
  }

  static bool IsErrorMessage(const std::string& body) {
    return body.size() > 3 && body.front() != '[' && body.front() != '{';
  }

  // The day request is answered from the original file.
  void ExpectNormalReply() {
    const auto reply = server_.Get(kDayTarget);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(model_.CheckReply(reply.body, model_.Select(0, 1, "all", 0, 10)), "");
  }

  // The day request fails with a message that contains `about`.
  void ExpectFailure(const std::string& about) {
    const auto reply = server_.Get(kDayTarget);
    EXPECT_EQ(reply.status, 500) << reply.body;
    EXPECT_NE(reply.body.find(about), std::string::npos) << reply.body;
  }

  // The first reply of target that passes check (an empty answer), asked until one does or a
  // generous deadline passes; the last reply then.
  http_test::Reply FirstReply(const std::string& target,
                              const std::function<std::string(const http_test::Reply&)>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    http_test::Reply reply = server_.Get(target);
    while (!check(reply).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply = server_.Get(target);
    }
    return reply;
  }

  // The day request fails, once the session has noticed the change to its folder, with a
  // message that contains `about`.
  void ExpectFailureSoon(const std::string& about) {
    const auto reply = FirstReply(kDayTarget, [](const http_test::Reply& r) {
      return r.status == 500 ? std::string() : "still " + std::to_string(r.status);
    });
    EXPECT_EQ(reply.status, 500) << reply.body;
    EXPECT_NE(reply.body.find(about), std::string::npos) << reply.body;
  }

  // The day request is answered from the original file again, once the session has noticed.
  void ExpectNormalReplySoon() {
    const auto reply = FirstReply(kDayTarget, [this](const http_test::Reply& r) {
      return r.status == 200 ? model_.CheckReply(r.body, model_.Select(0, 1, "all", 0, 10))
                             : r.body;
    });
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(model_.CheckReply(reply.body, model_.Select(0, 1, "all", 0, 10)), "");
  }

  static void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }

  static void ExpectNoFailures(const LoadResult& result) {
    EXPECT_EQ(result.Failures(), 0) << result.FirstFailures();
    EXPECT_GT(result.Replies(), 0);
  }

  LabModel model_;
  ServiceServer server_;
  std::map<std::string, std::string> fixed_;
  std::string labFile_;
  std::string keptFile_;
};

TEST_F(DatabaseFaultTest, FileRemovedThenBack) {
  ExpectNormalReply();
  BackgroundLoad load(*this, true);
  fs::rename(labFile_, keptFile_);
  ExpectFailureSoon("LAB.sqlite");
  ExpectFailure("LAB.sqlite");  // still failing while it lasts, not stuck
  EXPECT_EQ(server_.Get("/tovrel").body, fixed_["/tovrel"]);  // the other database serves on
  fs::rename(keptFile_, labFile_);
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

TEST_F(DatabaseFaultTest, FileReplacedByNoDatabaseThenBack) {
  ExpectNormalReply();
  BackgroundLoad load(*this, true);
  CopyFile(labFile_, keptFile_);
  const std::string junk = labFile_ + ".junk";
  std::ofstream(junk) << std::string(8192, 'x');
  fs::rename(junk, labFile_);
  ExpectFailureSoon("not a database");
  fs::rename(keptFile_, labFile_);
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

TEST_F(DatabaseFaultTest, FileReplacedByAnotherDatabaseIsFollowed) {
  const LabModel other(
      {{"Other", "other", 1, 5, 5, 123123, 9001}, {"Other", "other", 1, 6, 6, 123123, 9002}});
  FixtureDb otherLab = FixtureDb::Lab();
  for (const auto& sql : other.InsertStatements()) otherLab.Exec("LAB", sql);
  ExpectNormalReply();
  BackgroundLoad load(*this, true, &other);
  CopyFile(labFile_, keptFile_);
  CopyFile(otherLab.SchemaFile("LAB"), labFile_ + ".new");
  fs::rename(labFile_ + ".new", labFile_);
  const auto reply = FirstReply(kDayTarget, [&](const http_test::Reply& r) {
    return r.status == 200 ? other.CheckReply(r.body, {9001, 9002}) : r.body;
  });
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(other.CheckReply(reply.body, {9001, 9002}), "");
  fs::rename(keptFile_, labFile_);
  ExpectNormalReplySoon();
  ExpectNoFailures(load.Stop());
}

TEST_F(DatabaseFaultTest, FileLockedByAWriter) {
  ExpectNormalReply();
  // No "him" requests in the background: the test counts its own.
  BackgroundLoad load(*this, false);
  ExclusiveLock lock(labFile_);
  // Many "him" requests at once: each waits for the lock about the database's busy timeout, not
  // that long once for every request ahead of it (which would outlast the clients' deadline).
  const int waitingCount = std::max(10, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  const std::uint16_t port = server_.server->BoundPort();
  std::vector<std::future<http_test::Reply>> waiting;
  for (int i = 0; i < waitingCount; ++i) {
    waiting.push_back(std::async(std::launch::async, [port] {
      return http_test::Request(port, "GET", kDayTarget, {}, std::chrono::seconds(45));
    }));
  }
  // While they wait, the other routes are served.
  for (const char* route : {"/ver", "/tovrel", "/dynmnlz"}) {
    EXPECT_EQ(http_test::Request(port, "GET", route, {}, std::chrono::seconds(45)).body,
              fixed_[route])
        << route;
  }
  for (auto& request : waiting) {
    const auto reply = request.get();
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("locked"), std::string::npos) << reply.body;
  }
  lock.Release();
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

// A writer that keeps adding samples in short transactions, as the laboratory's own system does:
// readers wait for each commit and every reply stays right (the samples go to a day no request
// asks for).
TEST_F(DatabaseFaultTest, WriterUpdatingTheFileMeanwhile) {
  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  std::thread writer([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(labFile_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    for (int number = 100000; !stop; ++number) {
      const std::string sql =
          "BEGIN IMMEDIATE; INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB) "
          "VALUES ('steel', 2400000.5, 123, " +
          std::to_string(number) + "); COMMIT;";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      } else {
        ++commits;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sqlite3_close(db);
  });
  {
    BackgroundLoad load(*this, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSanitizedBuild ? 500 : 1000));
    const LoadResult& result = load.Stop();
    EXPECT_EQ(result.Failures(), 0) << result.FirstFailures();
    EXPECT_GT(result.RepliesOf("him"), 0);
    std::printf("[ writer   ] %d commits during %ld him replies\n", commits.load(),
                result.RepliesOf("him"));
  }
  stop = true;
  writer.join();
  EXPECT_GT(commits.load(), 0);
  ExpectNormalReply();
}

// A schema file that the session attaches beside its account's file (CNV beside ASUTP) goes away
// and comes back.
TEST_F(DatabaseFaultTest, AttachedSchemaFileRemovedThenBack) {
  const std::string cnvFile = server_.asutp.SchemaFile("CNV");
  const std::string keptCnv = cnvFile + ".kept";
  fs::rename(cnvFile, keptCnv);
  const auto failed = FirstReply("/tovrel", [](const http_test::Reply& r) {
    return r.status == 500 ? std::string() : "still " + std::to_string(r.status);
  });
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.body.find("CNV"), std::string::npos) << failed.body;
  EXPECT_EQ(server_.Get("/dynmnlz").body, fixed_["/dynmnlz"]);  // its schemas are all there
  fs::rename(keptCnv, cnvFile);
  const auto back = server_.Get("/tovrel");
  EXPECT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.body, fixed_["/tovrel"]);
}

TEST_F(DatabaseFaultTest, FileMadeUnreadable) {
  ExpectNormalReply();
  // A copy without read permission takes the file's place (an open connection would go on
  // reading the old file through its descriptor; the new file must be opened).
  const std::string unreadable = labFile_ + ".unreadable";
  CopyFile(labFile_, keptFile_);
  CopyFile(labFile_, unreadable);
  ::chmod(unreadable.c_str(), 0);
  const int probe = ::open(unreadable.c_str(), O_RDONLY);
  if (probe >= 0) {
    ::close(probe);
    fs::remove(unreadable);
    GTEST_SKIP() << "this user reads files whatever their permissions (root)";
  }
  BackgroundLoad load(*this, true);
  fs::rename(unreadable, labFile_);
  ExpectFailureSoon("LAB.sqlite");
  ::chmod(labFile_.c_str(), 0644);
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

// A schema file emptied in place and written back in place (as `cp backup FILE` does): its routes
// fail while it is empty and answer as before within two seconds of the restore, with the data
// module and its sessions as they were.
struct RestoreInPlace {
  const char* name;
  bool laboratory;     // LAB behind "him", else CNV behind "tovrel"
  const char* target;  // the route that needs the file
  const char* other;   // a route that does not, which serves on
};

class SchemaFileRestoredInPlace : public DatabaseFaultTest,
                                  public ::testing::WithParamInterface<RestoreInPlace> {
 protected:
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static void WriteInPlace(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};

TEST_P(SchemaFileRestoredInPlace, FailsWhileEmptyAndAnswersAgainWithinTwoSeconds) {
  const RestoreInPlace& c = GetParam();
  const std::string file = c.laboratory ? labFile_ : server_.asutp.SchemaFile("CNV");
  const auto expected = [&](const http_test::Reply& reply) -> std::string {
    if (reply.status != 200) return std::to_string(reply.status) + " " + reply.body;
    if (c.laboratory) return model_.CheckReply(reply.body, model_.Select(0, 1, "all", 0, 10));
    return reply.body == fixed_["/tovrel"] ? std::string() : reply.body;
  };
  ASSERT_EQ(expected(server_.Get(c.target)), "");
  const TDM* module = server_.dm.get();
  const std::string original = ReadBytes(file);

  WriteInPlace(file, "");
  for (int request = 0; request < 2; ++request) {
    const auto failed = server_.Get(c.target);
    EXPECT_EQ(failed.status, 500) << failed.body;
    EXPECT_NE(failed.body.find("no such table"), std::string::npos) << failed.body;
  }
  EXPECT_EQ(server_.Get(c.other).body, fixed_[c.other]);

  WriteInPlace(file, original);
  const auto restored = std::chrono::steady_clock::now();
  http_test::Reply reply = server_.Get(c.target);
  while (!expected(reply).empty() &&
         std::chrono::steady_clock::now() - restored < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reply = server_.Get(c.target);
  }
  EXPECT_EQ(expected(reply), "");
  EXPECT_EQ(server_.dm.get(), module);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SchemaFileRestoredInPlace,
    ::testing::Values(RestoreInPlace{"Laboratory", true, kDayTarget, "/tovrel"},
                      RestoreInPlace{"Converter", false, "/tovrel", "/dynmnlz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer of the laboratory file crashed inside its transaction: "him" fails with a message
// that names the journal, the other routes serve on, and normal replies return once the writer
// has rolled it back.
TEST_F(DatabaseFaultTest, HotJournalOfTheLaboratoryFile) {
  ExpectNormalReply();
  BackgroundLoad load(*this, true);
  LeaveHotJournal(labFile_);
  for (int request = 0; request < 2; ++request) {
    ExpectFailure(server_.lab.Folder() + "/LAB.sqlite" + kHotJournalMessage);
  }
  EXPECT_EQ(server_.Get("/tovrel").body, fixed_["/tovrel"]);
  RollBackHotJournal(labFile_);
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

}  // namespace
