// A WAL-mode schema file that another connection writes: the "-wal" and "-shm" files beside it
// are normal, and the read-only session reads it meanwhile (creating the "-shm" when no writer
// has it open) without ever writing the database file itself.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "QueryTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A writer on its own connection that adds samples in short transactions, checkpointing often
// (so the database file itself changes too, not only its "-wal").
class WalWriter {
 public:
  explicit WalWriter(const std::string& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA wal_autocheckpoint = 4");
  }
  ~WalWriter() { sqlite3_close(db_); }
  WalWriter(const WalWriter&) = delete;
  WalWriter& operator=(const WalWriter&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
  }
  void AddSample(int number) {
    Exec("INSERT INTO probs (NPLAV, NPROB) VALUES (1, " + std::to_string(number) + ")");
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int SampleCount(Refresher& refresher) { return std::stoi(refresher.Refresh().at(0).at(0)); }

class WalDatabase : public testing::Test {
 protected:
  WalDatabase() {
    db_.Exec("LAB", "PRAGMA journal_mode = WAL;");
    // The last connection to close took its -wal and -shm with it.
    EXPECT_FALSE(fs::exists(file_ + "-wal"));
    EXPECT_FALSE(fs::exists(file_ + "-shm"));
  }

  // Reads while the writer adds samples on another thread: every read sees a committed state,
  // never fewer samples than the read before, and the last read sees them all.
  void ReadWhileWriting(WalWriter& writer, TOraSession& session) {
    constexpr int kSamples = 200;
    Refresher refresher(session, "select count(*) from probs");
    const int before = SampleCount(refresher);
    std::atomic<bool> done{false};
    std::thread writing([&] {
      for (int number = 1; number <= kSamples; ++number) writer.AddSample(number);
      done = true;
    });
    int last = before;
    int reads = 0;
    while (!done || reads == 0) {
      const int count = SampleCount(refresher);
      EXPECT_GE(count, last);
      last = count;
      ++reads;
    }
    writing.join();
    EXPECT_EQ(SampleCount(refresher), before + kSamples);
  }

  FixtureDb db_ = FixtureDb::Lab();
  const std::string file_ = db_.SchemaFile("LAB");
};

TEST_F(WalDatabase, SessionConnectedWhileAWriterHasTheWalAndShmOpenReadsAsItWrites) {
  WalWriter writer(file_);
  writer.AddSample(0);
  ASSERT_TRUE(fs::exists(file_ + "-shm"));
  ASSERT_TRUE(fs::exists(file_ + "-wal"));
  auto session = ConnectTo(db_, "LAB");
  EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"1"}}));
  ReadWhileWriting(writer, *session);
}

TEST_F(WalDatabase, SessionConnectedWithoutAWriterLeavesTheFileAsItWasAndReadsALaterWriter) {
  const std::string before = ReadBytes(file_);
  const auto modified = fs::last_write_time(file_);
  auto session = ConnectTo(db_, "LAB");
  for (int read = 0; read < 3; ++read) {
    EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"0"}}));
  }
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_EQ(fs::last_write_time(file_), modified);

  WalWriter writer(file_);
  ReadWhileWriting(writer, *session);
}

// A writer inside its transaction does not hold the reader up: it reads the last commit.
TEST_F(WalDatabase, OpenWriteTransactionDoesNotBlockTheSession) {
  WalWriter writer(file_);
  auto session = ConnectTo(db_, "LAB");
  writer.Exec("BEGIN IMMEDIATE");
  writer.AddSample(1);
  EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"0"}}));
  writer.Exec("COMMIT");
  EXPECT_EQ(RunSql(*session, "select count(*) from probs"), ResultRows({{"1"}}));
}

}  // namespace
