// A connected session notices when its database folder no longer holds the schema files it
// connected to, both right after the folder changed and once it has been quiet for long (when
// only the folder itself is looked at).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "QueryTestSupport.h"

namespace fs = std::filesystem;

namespace {

enum class FolderAge { kJustWritten, kQuietForAnHour };

struct FolderChange {
  const char* name;
  std::function<void(const FixtureDb& db)> apply;
};

void PrintTo(const FolderChange& change, std::ostream* out) { *out << change.name; }
void PrintTo(FolderAge age, std::ostream* out) {
  *out << (age == FolderAge::kJustWritten ? "just written" : "quiet");
}

void MakeQuiet(const std::string& folder) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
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
};

class SessionFolderChange : public ::testing::TestWithParam<std::tuple<FolderChange, FolderAge>> {};

TEST_P(SessionFolderChange, IsNoticedAndReconnectingSeesTheNewFolder) {
  const auto& [change, age] = GetParam();
  FixtureDb db = FixtureDb::Asutp();
  if (age == FolderAge::kQuietForAnHour) MakeQuiet(db.Folder());
  auto session = ConnectTo(db, "ASUTP");
  ASSERT_TRUE(session->Connected());
  ASSERT_TRUE(session->Connected());  // asked twice: the second may take the quiet shortcut

  change.apply(db);
  EXPECT_FALSE(session->Connected());
  EXPECT_FALSE(session->Connected());  // stays noticed

  session->Connect();
  EXPECT_TRUE(session->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SessionFolderChange,
    ::testing::Combine(::testing::ValuesIn(kChanges),
                       ::testing::Values(FolderAge::kJustWritten, FolderAge::kQuietForAnHour)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FolderAge::kJustWritten ? "_JustWritten" : "_Quiet");
    });

TEST(SessionFolderChange, QuietFolderWithoutChangesStaysConnected) {
  FixtureDb db = FixtureDb::Asutp();
  MakeQuiet(db.Folder());
  auto session = ConnectTo(db, "ASUTP");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(session->Connected());
  EXPECT_EQ(RunSql(*session, "select count(*) from MNLZ.V_DYN_MNLZ"), ResultRows({{"0"}}));
}

// A schema file that is a link to a file elsewhere can be replaced at its target without the
// database folder changing at all.
TEST(SessionFolderChange, LinkedSchemaFileReplacedAtItsTargetIsNoticedInAQuietFolder) {
  FixtureDb db = FixtureDb::Lab();
  FixtureDb elsewhere = FixtureDb::Lab();
  fs::remove(db.SchemaFile("LAB"));
  fs::create_symlink(elsewhere.SchemaFile("LAB"), db.SchemaFile("LAB"));
  MakeQuiet(db.Folder());
  auto session = ConnectTo(db, "LAB");
  ASSERT_TRUE(session->Connected());

  const std::string copy = elsewhere.Folder() + "/copy.tmp";
  fs::copy_file(elsewhere.SchemaFile("LAB"), copy);
  fs::rename(copy, elsewhere.SchemaFile("LAB"));
  EXPECT_FALSE(session->Connected());
}

}  // namespace
