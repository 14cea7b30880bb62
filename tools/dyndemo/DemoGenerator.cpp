#include "DemoGenerator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <vector>

#include "AsutpContent.h"
#include "DemoState.h"
#include "LabContent.h"
#include "OperationCatalogue.h"
#include "ProductionPlan.h"
#include "SqliteFile.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

using Filler = std::function<void(SqliteFile&)>;

// One schema file to build: its folder, schema name and content.
struct SchemaFile {
  fs::path folder;
  std::string schema;
  Filler fill;

  fs::path FinalPath() const { return folder / (schema + ".sqlite"); }
  // Does not end in ".sqlite", so a session attaching the folder's schema files skips it.
  fs::path TemporaryPath() const { return folder / ("." + schema + ".sqlite.tmp"); }
};

std::string ReadSchemaSql(const fs::path& schemaDir, const std::string& schema) {
  const fs::path path = schemaDir / (schema + ".sql");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read the schema file " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void RemoveIfPresent(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) throw Exception("cannot remove " + path.string() + ": " + error.message());
}

void BuildTemporary(const SchemaFile& file, const fs::path& schemaDir) {
  const std::string ddl = ReadSchemaSql(schemaDir, file.schema);
  RemoveIfPresent(file.TemporaryPath());
  SqliteFile db(file.TemporaryPath().string());
  // Nothing else sees this file until it is renamed, so no journal is needed.
  db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;");
  db.Exec("BEGIN");
  db.Exec(ddl);
  db.Exec("PRAGMA user_version = 1");  // writes the header even for a schema without objects
  if (file.fill) file.fill(db);
  db.Exec("COMMIT");
  // Readers and the live feed find the file in WAL mode from the start: the feed never switches
  // modes under a reader, and a feed killed in a transaction leaves no hot journal behind.
  db.Exec("PRAGMA journal_mode = WAL");
}

// Moves a finished file over the old one; a rollback journal or write-ahead log left by the old
// file would be replayed into the new one and its shared-memory index describe the old one, so
// they go first (a reader that has the old file open keeps its own).
void MoveIntoPlace(const SchemaFile& file) {
  const std::string finalPath = file.FinalPath().string();
  RemoveIfPresent(finalPath + "-journal");
  RemoveIfPresent(finalPath + "-wal");
  RemoveIfPresent(finalPath + "-shm");
  std::error_code error;
  fs::rename(file.TemporaryPath(), file.FinalPath(), error);
  if (error) throw Exception("cannot replace " + finalPath + ": " + error.message());
}

std::vector<SchemaFile> PlanFiles(const DemoOptions& options, const ProductionPlan& plan,
                                  DemoRandom& random) {
  const fs::path asutp = fs::path(options.outputDir) / "asutp";
  const fs::path lab = fs::path(options.outputDir) / "lab";
  return {
      {asutp, "ASUTP", nullptr},
      {asutp, "EPP", [](SqliteFile& db) { FillOperationCatalogue(db); }},
      {asutp, "CNV", [&plan, &random](SqliteFile& db) { FillConverterUnits(db, plan, random); }},
      {asutp, "MNLZ",
       [&plan, &random, &options](SqliteFile& db) {
         FillCastingUnits(db, plan, options.now, random);
       }},
      {lab, "LAB", [&plan, &options](SqliteFile& db) { FillSamples(db, plan, options.now); }},
  };
}

DemoSummary Summarize(const ProductionPlan& plan) {
  DemoSummary summary;
  summary.samples = static_cast<long long>(plan.samples.size());
  std::vector<long long> heats;
  heats.reserve(plan.samples.size());
  for (const auto& sample : plan.samples) heats.push_back(sample.heat);
  std::sort(heats.begin(), heats.end());
  summary.heats = std::unique(heats.begin(), heats.end()) - heats.begin();
  if (!plan.samples.empty()) summary.days = -plan.samples.front().time / 86400.0;
  return summary;
}

}  // namespace

DemoSummary GenerateDemo(const DemoOptions& options) {
  DemoRandom random(options.seed);
  const ProductionPlan plan = PlanProduction(options, random);
  const std::vector<SchemaFile> files = PlanFiles(options, plan, random);
  try {
    for (const auto& file : files) {
      std::error_code error;
      fs::create_directories(file.folder, error);
      if (error) throw Exception("cannot create " + file.folder.string() + ": " + error.message());
      BuildTemporary(file, options.schemaDir);
    }
  } catch (...) {
    for (const auto& file : files) {
      std::error_code ignored;
      fs::remove(file.TemporaryPath(), ignored);
    }
    throw;
  }
  for (const auto& file : files) MoveIntoPlace(file);
  SaveDemoState(options.outputDir, DemoState{options, 0});
  return Summarize(plan);
}
