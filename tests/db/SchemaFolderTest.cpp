// A connected session notices when its database folder no longer holds the schema files it
// connected to, or when one of them was written in place: the watch looks at most once a second,
// both right after the folder changed and once it has been quiet for long (when the listing of
// the folder is not read again).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "platform/db/SchemaFolder.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = SchemaFolderWatch::Clock;

enum class FolderAge { kJustWritten, kQuietForAnHour };

struct FolderChange {
  const char* name;
  std::function<void(const FixtureDb& db)> apply;
};

void PrintTo(const FolderChange& change, std::ostream* out) { *out << change.name; }
void PrintTo(FolderAge age, std::ostream* out) {
  *out << (age == FolderAge::kJustWritten ? "just written" : "quiet");
}

void MakeQuiet(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Moves a fresh copy of the schema file over the original: same name, another file.
void ReplaceByRename(const FixtureDb& db, const std::string& schema) {
  const std::string copy = db.Folder() + "/copy.tmp";
  fs::copy_file(db.SchemaFile(schema), copy);
  fs::rename(copy, db.SchemaFile(schema));
}

const FolderChange kChanges[] = {
    {"AccountFileReplaced", [](const FixtureDb& db) { ReplaceByRename(db, "ASUTP"); }},
    {"AttachedFileReplaced", [](const FixtureDb& db) { ReplaceByRename(db, "MNLZ"); }},
    {"AttachedFileRemoved", [](const FixtureDb& db) { fs::remove(db.SchemaFile("EPP")); }},
    {"SchemaFileAdded",
     [](const FixtureDb& db) { fs::copy_file(db.SchemaFile("EPP"), db.Folder() + "/NEW.sqlite"); }},
    {"AttachedFileRemovedAndRestored",
     [](const FixtureDb& db) {
       const std::string aside =
           db.Folder() + "/../" + fs::path(db.Folder()).filename().string() + "-CNV.aside";
       fs::rename(db.SchemaFile("CNV"), aside);
       fs::copy_file(aside, db.SchemaFile("CNV"));
       fs::remove(aside);
     }},
    // Written in place: the same file, and the folder untouched.
    {"AttachedFileWrittenInPlace",
     [](const FixtureDb& db) {
       db.Exec("CNV", "INSERT INTO CNV_out_data (CODE_UNIT, ID_MSG) VALUES (1, 272);");
     }},
    {"AccountFileTimeChanged", [](const FixtureDb& db) { MakeQuiet(db.SchemaFile("ASUTP")); }},
};

class WatchFolderChange : public ::testing::TestWithParam<std::tuple<FolderChange, FolderAge>> {};

TEST_P(WatchFolderChange, IsSeenAtTheFirstLookAfterIt) {
  const auto& [change, age] = GetParam();
  FixtureDb db = FixtureDb::Asutp();
  if (age == FolderAge::kQuietForAnHour) MakeQuiet(db.Folder());
  const Clock::time_point start = Clock::now();
  SchemaFolderWatch watch;
  watch.Start(db.Folder(), SchemaFiles(db.Folder()), start);
  ASSERT_TRUE(watch.Unchanged(start + 1s));
  ASSERT_TRUE(watch.Unchanged(start + 2s));  // the second look may take the quiet shortcut

  change.apply(db);
  EXPECT_TRUE(watch.Unchanged(start + 2500ms));  // within the interval: not looked at again
  EXPECT_FALSE(watch.Unchanged(start + 3s));
  EXPECT_FALSE(watch.Unchanged(start + 5s));  // stays noticed

  watch.Start(db.Folder(), SchemaFiles(db.Folder()), start + 5s);
  EXPECT_TRUE(watch.Unchanged(start + 6s));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchFolderChange,
    ::testing::Combine(::testing::ValuesIn(kChanges),
                       ::testing::Values(FolderAge::kJustWritten, FolderAge::kQuietForAnHour)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FolderAge::kJustWritten ? "_JustWritten" : "_Quiet");
    });

TEST(WatchFolderChange, StoppedWatchReportsAChange) {
  FixtureDb db = FixtureDb::Lab();
  const Clock::time_point start = Clock::now();
  SchemaFolderWatch watch;
  EXPECT_FALSE(watch.Unchanged(start));
  watch.Start(db.Folder(), SchemaFiles(db.Folder()), start);
  EXPECT_TRUE(watch.Unchanged(start));
  watch.Stop();
  EXPECT_FALSE(watch.Unchanged(start + 2s));
}

TEST(SessionFolderChange, QuietFolderWithoutChangesStaysConnected) {
  FixtureDb db = FixtureDb::Asutp();
  MakeQuiet(db.Folder());
  auto session = ConnectTo(db, "ASUTP");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(session->Connected());
  EXPECT_EQ(RunSql(*session, "select count(*) from MNLZ.V_DYN_MNLZ"), ResultRows({{"0"}}));
}

// A schema file that is a link to a file elsewhere can be replaced at its target without the
// database folder changing at all.
TEST(WatchFolderChange, LinkedSchemaFileReplacedAtItsTargetIsNoticedInAQuietFolder) {
  FixtureDb db = FixtureDb::Lab();
  FixtureDb elsewhere = FixtureDb::Lab();
  fs::remove(db.SchemaFile("LAB"));
  fs::create_symlink(elsewhere.SchemaFile("LAB"), db.SchemaFile("LAB"));
  MakeQuiet(db.Folder());
  const Clock::time_point start = Clock::now();
  SchemaFolderWatch watch;
  watch.Start(db.Folder(), SchemaFiles(db.Folder()), start);
  ASSERT_TRUE(watch.Unchanged(start + 1s));

  const std::string copy = elsewhere.Folder() + "/copy.tmp";
  fs::copy_file(elsewhere.SchemaFile("LAB"), copy);
  fs::rename(copy, elsewhere.SchemaFile("LAB"));
  EXPECT_FALSE(watch.Unchanged(start + 2s));
}

// The session itself, with the real clock: each change below is noticed within about a second
// (polled with a generous deadline), and connecting again follows the folder as it is now.
struct SessionChange {
  const char* name;
  std::function<void(const FixtureDb& db, const std::string& aside)> apply;
  bool folderRemains;  // connecting again succeeds
};

// Moves the folder aside and puts a copy of it in its place.
void ReplaceFolder(const FixtureDb& db, const std::string& aside) {
  fs::rename(db.Folder(), aside);
  fs::copy(aside, db.Folder());
}

const SessionChange kSessionChanges[] = {
    {"FolderRemoved",
     [](const FixtureDb& db, const std::string& aside) { fs::rename(db.Folder(), aside); }, false},
    {"FolderReplaced", ReplaceFolder, true},
    {"AccountFileReplaced",
     [](const FixtureDb& db, const std::string&) { ReplaceByRename(db, "ASUTP"); }, true},
    {"AttachedFileRemoved",
     [](const FixtureDb& db, const std::string&) { fs::remove(db.SchemaFile("MNLZ")); }, true},
    {"AttachedFileWrittenInPlace",
     [](const FixtureDb& db, const std::string&) {
       db.Exec("EPP", "INSERT INTO EPP_CAT_OPER VALUES (5, 'Продувка', 30);");
     },
     true},
};

TEST(SessionFolderChange, IsNoticedWithinAboutASecondAndReconnectingSeesTheNewFolder) {
  struct Case {
    const SessionChange& change;
    FixtureDb db = FixtureDb::Asutp();
    TempFolder aside{"dynaside"};
    std::unique_ptr<TOraSession> session = nullptr;
  };
  std::vector<std::unique_ptr<Case>> cases;
  for (const SessionChange& change : kSessionChanges) {
    cases.push_back(
        std::make_unique<Case>(Case{change, FixtureDb::Asutp(), TempFolder("dynaside"), nullptr}));
    cases.back()->session = ConnectTo(cases.back()->db, "ASUTP");
  }
  for (auto& c : cases) c->change.apply(c->db, c->aside.File("folder"));

  // All at once, so that the test waits about one interval in all.
  const bool noticed = Eventually([&] {
    bool all = true;
    for (auto& c : cases) all = !c->session->Connected() && all;
    return all;
  });
  EXPECT_TRUE(noticed);
  for (auto& c : cases) {
    SCOPED_TRACE(c->change.name);
    EXPECT_FALSE(c->session->Connected());  // stays noticed
    if (c->change.folderRemains) {
      c->session->Connect();
      EXPECT_TRUE(c->session->Connected());
    } else {
      EXPECT_THROW(c->session->Connect(), EOraError);
    }
  }
}

}  // namespace
