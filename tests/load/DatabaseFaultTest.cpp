// The laboratory database file removed, replaced, locked by a writer or unreadable while
// requests run: those requests fail with status 500 and a message that says why, the other
// routes go on, nothing hangs, and normal replies return once the file is back.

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
#include <thread>

#include "ExclusiveLock.h"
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
  ExpectFailure("LAB.sqlite");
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
  ExpectFailure("not a database");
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
  const auto reply = server_.Get(kDayTarget);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(other.CheckReply(reply.body, {9001, 9002}), "");
  fs::rename(keptFile_, labFile_);
  ExpectNormalReply();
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
  const auto failed = server_.Get("/tovrel");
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
  ExpectFailure("LAB.sqlite");
  ::chmod(labFile_.c_str(), 0644);
  ExpectNormalReply();
  ExpectNoFailures(load.Stop());
}

}  // namespace
