/*
 * Tests TDM, the data module built from TSettings. It connects DBAsutp and then DBHim, loads the
 * three stored queries onto them, and creates JsonCnv, JsonMnlz and JsonHim, with the global DM
 * pointing at it while it lives. A session that cannot connect fails construction with its error
 * and leaves DM null. A query that fails to open only leaves its converter empty. A builder error
 * goes to the application exception handler and leaves the converters after it unset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "data/StoredQueries.h"
#include "data/TAggrJson.h"
#include "data/UDbClasses.h"
#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string CurrentText(const std::shared_ptr<IQueryToJson>& converter) {
  // Reads the converter's current array without refreshing; the reference form of dynamic_cast
  // throws std::bad_cast if the converter is not a TAggrJson.
  return Text(dynamic_cast<const TAggrJson&>(*converter).Data());
}

// Two fixture databases and the settings that name them.
struct Databases {
  FixtureDb asutp = FixtureDb::Asutp();
  FixtureDb lab = FixtureDb::Lab();
  // Names the two fixture folders with the ASUTP and LAB accounts; the other settings keep their
  // built-in values.
  TSettings Settings() const {
    TSettings settings;
    settings.DBAsutp = {asutp.Folder(), "ASUTP"};
    settings.DBHim = {lab.Folder(), "LAB"};
    return settings;
  }
};

// Records what reaches the application's exception handler while it lives.
struct HandledErrors {
  HandledErrors() {
    // The handler captures this, so the object must stay in place while it is registered. The
    // destructor removes the handler so that nothing writes into the object after it is gone.
    SetApplicationExceptionHandler(
        [this](const std::exception& e) { messages.push_back(e.what()); });
  }
  ~HandledErrors() { SetApplicationExceptionHandler(nullptr); }
  std::vector<std::string> messages;
};

TEST(TDM, LoadsSessionsQueriesAndCreatesTheThreeConverters) {
  Databases dbs;
  // A probe dated now exists, yet the HIM array below stays empty because the query's parameters
  // are still null.
  dbs.lab.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB) VALUES ('t', " +
                          std::to_string(JulianNow()) + ", 1, 1);");
  HandledErrors errors;
  {
    TDM dm(dbs.Settings());
    EXPECT_EQ(DM, &dm);
    EXPECT_TRUE(dm.DBAsutp.Connected());
    EXPECT_TRUE(dm.DBHim.Connected());

    // Each query holds its stored SQL line for line and is bound to its own session.
    EXPECT_EQ(dm.qTovrel.SQL().Lines(), TovrelSql());
    EXPECT_EQ(dm.qDynMnlz.SQL().Lines(), DynMnlzSql());
    EXPECT_EQ(dm.qHim.SQL().Lines(), HimSql());
    EXPECT_EQ(dm.qTovrel.Session, &dm.DBAsutp);
    EXPECT_EQ(dm.qDynMnlz.Session, &dm.DBAsutp);
    EXPECT_EQ(dm.qHim.Session, &dm.DBHim);
    EXPECT_TRUE(dm.qTovrel.ReadOnly && dm.qTovrel.CachedUpdates);
    EXPECT_TRUE(dm.qDynMnlz.ReadOnly && dm.qDynMnlz.CachedUpdates);
    EXPECT_FALSE(dm.qHim.ReadOnly || dm.qHim.CachedUpdates);

    // The three parameters come in this order, all integers, and all null until a caller sets
    // them.
    ASSERT_EQ(dm.qHim.Params().size(), 3u);
    const char* names[] = {"days", "rowStart", "rowEnd"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dm.qHim.Params()[i].Name(), names[i]);
      EXPECT_EQ(dm.qHim.Params()[i].DataType(), TFieldType::ftInteger);
      EXPECT_TRUE(dm.qHim.Params()[i].IsNull());
    }

    ASSERT_TRUE(dm.JsonCnv && dm.JsonMnlz && dm.JsonHim);
    // Only the first 12 characters, [{"PL_NUM":", are checked; the heat number after them is not.
    EXPECT_EQ(CurrentText(dm.JsonCnv).substr(0, 12), R"([{"PL_NUM":")");
    // With no casting rows, four entries carry an empty num_pl.
    EXPECT_EQ(CurrentText(dm.JsonMnlz),
              R"([{"num_pl":""},{"num_pl":""},{"num_pl":""},{"num_pl":""}])");
    EXPECT_EQ(CurrentText(dm.JsonHim), "[]");  // parameters still unset at start
  }
  // DM is cleared when the module is destroyed, and a clean start reports nothing to the handler.
  EXPECT_EQ(DM, nullptr);
  EXPECT_TRUE(errors.messages.empty());
}

TEST(TDM, RelativeServerFoldersResolveAgainstTheCurrentDirectory) {
  Databases dbs;
  const auto previous = std::filesystem::current_path();
  // The bare name and the "./" form are resolved against this directory at construction.
  std::filesystem::current_path(std::filesystem::path(dbs.asutp.Folder()).parent_path());
  TSettings settings = dbs.Settings();
  settings.DBAsutp.Server = std::filesystem::path(dbs.asutp.Folder()).filename().string();
  settings.DBHim.Server = "./" + std::filesystem::path(dbs.lab.Folder()).filename().string();
  try {
    TDM dm(settings);
    // After the directory changes back, the stored Server paths are absolute and still reach the
    // databases.
    std::filesystem::current_path(previous);
    EXPECT_EQ(std::filesystem::path(dm.DBAsutp.Server), std::filesystem::path(dbs.asutp.Folder()));
    EXPECT_EQ(std::filesystem::path(dm.DBHim.Server), std::filesystem::path(dbs.lab.Folder()));
    EXPECT_NO_THROW(dm.JsonCnv->GetData());  // still reachable from the other directory
  } catch (...) {
    // Restores the directory even on failure, so later tests run where they started.
    std::filesystem::current_path(previous);
    throw;
  }
}

TEST(TDM, MessagesNameARelativeFolderAsTheSettingsGiveIt) {
  Databases dbs;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(dbs.lab.Folder()).parent_path());
  TSettings settings = dbs.Settings();
  settings.DBHim.Server = std::filesystem::path(dbs.lab.Folder()).filename().string();
  // An account with no file makes the lab session fail. The message keeps the relative folder as
  // given, joined with the account name and ".sqlite".
  settings.DBHim.Username = "NOBODY";
  std::string message;
  try {
    TDM dm(settings);
  } catch (const EOraError& error) {
    message = error.what();
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(message, "Account file not found: " +
                         (std::filesystem::path(settings.DBHim.Server) / "NOBODY.sqlite").string());
}

struct UnreachableCase {
  const char* title;
  bool asutpMissing;
  bool labMissing;
};

class TDMUnreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(TDMUnreachable, ConstructionFailsWithTheFirstFailingSessionsMessage) {
  const UnreachableCase& c = GetParam();
  Databases dbs;
  TSettings settings = dbs.Settings();
  const std::string asutpMissing = MissingFolder() + "-asutp";
  const std::string labMissing = MissingFolder() + "-lab";
  if (c.asutpMissing) settings.DBAsutp.Server = asutpMissing;
  if (c.labMissing) settings.DBHim.Server = labMissing;
  HandledErrors errors;
  try {
    TDM dm(settings);
    FAIL() << "the data module was created";
  } catch (const EOraError& error) {
    const std::string message = error.what();
    // DBAsutp connects first; DBHim is not tried when it fails.
    EXPECT_EQ(message.find(asutpMissing) != std::string::npos, c.asutpMissing) << message;
    EXPECT_EQ(message.find(labMissing) != std::string::npos, !c.asutpMissing) << message;
  }
  // A failed construction leaves DM null and raises to the caller instead of reaching the handler.
  EXPECT_EQ(DM, nullptr);
  EXPECT_TRUE(errors.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Start, TDMUnreachable,
                         ::testing::Values(UnreachableCase{"asutp", true, false},
                                           UnreachableCase{"both", true, true},
                                           UnreachableCase{"lab", false, true}));

TEST(TDM, QueryFailingToOpenAtStartLeavesOnlyItsConverterEmpty) {
  Databases dbs;
  // The row makes the casting query fail to open at start.
  dbs.asutp.Exec("MNLZ", MnlzRow(1, "250", "not a number", "1"));
  HandledErrors errors;
  TDM dm(dbs.Settings());
  ASSERT_TRUE(dm.JsonCnv && dm.JsonMnlz && dm.JsonHim);
  // Only JsonMnlz is empty: JsonCnv is built and nothing reaches the handler, but the next GetData
  // raises.
  EXPECT_EQ(CurrentText(dm.JsonMnlz), "[]");
  EXPECT_EQ(CurrentText(dm.JsonCnv).size() > 2, true);
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_THROW(dm.JsonMnlz->GetData(), EDatabaseError);
}

TEST(TDM, BuilderFailureInTheCreationHandlerIsHandledAndLeavesLaterFieldsEmpty) {
  Databases dbs;
  // An id that is no integer opens fine and fails the casting-unit builder.
  dbs.asutp.Exec("MNLZ", MnlzRow(1, "'abc'", "1", "1"));
  HandledErrors errors;
  // The builder's error reaches the handler once. JsonCnv was created first, and the converters
  // after the failing one stay unset.
  TDM dm(dbs.Settings());
  EXPECT_EQ(DM, &dm);
  EXPECT_TRUE(dm.JsonCnv);
  EXPECT_FALSE(dm.JsonMnlz);
  EXPECT_FALSE(dm.JsonHim);
  EXPECT_EQ(errors.messages.size(), 1u);

  try {
    // RequireConverter raises EDatabaseError naming the field when the field is empty, and
    // otherwise returns the converter it holds.
    RequireConverter(dm.JsonMnlz, "JsonMnlz");
    FAIL() << "an empty field gave a converter";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("JsonMnlz"), std::string::npos) << error.what();
  }
  EXPECT_EQ(&RequireConverter(dm.JsonCnv, "JsonCnv"), dm.JsonCnv.get());
}

}  // namespace
