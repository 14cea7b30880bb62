/*
 * Fills two fixture databases, builds the data module on them, and records each converter's output
 * from a single thread as the reference. Then kThreads threads each run kRounds rounds, calling
 * all three converters and comparing each text with its reference. A differing text or a thrown
 * exception counts as a mismatch, and the first one recorded is printed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DataFixtures.h"
#include "data/HimSelection.h"
#include "data/UDbClasses.h"

namespace {

// Also the number of heats: thread t asks for heat t.
constexpr int kThreads = 6;
constexpr int kRounds = 15;

// Selects the samples of one heat on DM.qHim and returns the converter's text, the selection
// applied in the converter's own turn, as the "him" route does.
std::string HimText(TDM& dm, int heat) {
  HimSelection selection;
  selection.heat = heat;
  selection.type = "all";
  selection.rowStart = "1";
  selection.rowEnd = "10";
  return Text(dm.JsonHim->GetData(selection));
}

TEST(DataConcurrency, ManyThreadsGetCompleteAndCorrectArraysFromEveryConverter) {
  FixtureDb asutp = FixtureDb::Asutp();
  FixtureDb lab = FixtureDb::Lab();
  asutp.Exec("EPP", CatalogueEntry("11", "Продувка") + CatalogueEntry("12", "Завалка"));
  asutp.Exec("CNV", CnvRow(1, "11", "1001") + CnvRow(2, "12", "2002"));
  // Four units with ids 250 to 258 give 36 rows. The message is unit*1000+id followed by ".5", so
  // unit 4, id 258 gives "4258.5", which is checked below.
  for (int unit = 1; unit <= 4; ++unit) {
    for (int id = 250; id <= 258; ++id) {
      asutp.Exec("MNLZ", MnlzRow(unit, std::to_string(id), std::to_string(unit * 1000 + id) + ".5",
                                 std::to_string(unit)));
    }
  }
  // Heat h gets h samples with C = 0.h, for example three samples of 0.3 for heat 3. Each heat's
  // text is therefore different, so a result handed to the wrong thread shows up as a mismatch.
  for (int heat = 1; heat <= kThreads; ++heat) {
    for (int sample = 1; sample <= heat; ++sample) {
      lab.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C) VALUES ('t', " +
                          std::to_string(2460000.5 + sample) + ", " + std::to_string(heat) + ", " +
                          std::to_string(sample) + ", 0." + std::to_string(heat) + ");");
    }
  }
  TSettings settings;
  settings.DBAsutp = {asutp.Folder(), "ASUTP"};
  settings.DBHim = {lab.Folder(), "LAB"};
  TDM dm(settings);
  ASSERT_TRUE(dm.JsonCnv && dm.JsonMnlz && dm.JsonHim);

  const std::string cnv = Text(dm.JsonCnv->GetData());
  const std::string mnlz = Text(dm.JsonMnlz->GetData());
  std::map<int, std::string> him;
  // References are taken before any thread starts. The threads only read this map, at keys that
  // already exist.
  for (int heat = 1; heat <= kThreads; ++heat) him[heat] = HimText(dm, heat);
  ASSERT_NE(cnv.find("2002"), std::string::npos) << cnv;
  ASSERT_NE(mnlz.find("4258.5"), std::string::npos) << mnlz;
  // The value is looked for in quotes, as a JSON string.
  ASSERT_NE(him[kThreads].find("\"0." + std::to_string(kThreads) + "\""), std::string::npos);

  std::atomic<int> mismatches{0};
  std::vector<std::string> failures;
  std::mutex failuresLock;
  // The count is atomic; the failure texts are kept under a mutex because several threads may fail
  // at once.
  auto check = [&](const std::string& what, const std::string& got, const std::string& want) {
    if (got == want) return;
    ++mismatches;
    std::lock_guard<std::mutex> guard(failuresLock);
    failures.push_back(what + ": " + got);
  };

  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) {
    // The heat is copied per thread, so the threads' selections differ and run concurrently.
    threads.emplace_back([&, heat = t] {
      try {
        for (int round = 0; round < kRounds; ++round) {
          // Both snapshots are taken before this thread's own selection, and they are compared
          // only after it.
          auto cnvData = dm.JsonCnv->GetData();
          auto mnlzData = dm.JsonMnlz->GetData();
          check("him", HimText(dm, heat), him[heat]);
          // Snapshots stay intact while other threads refresh.
          check("tovrel", Text(cnvData), cnv);
          check("dynmnlz", Text(mnlzData), mnlz);
        }
      } catch (const std::exception& error) {
        // Compared with the empty text, so any exception that has a message counts as a mismatch.
        check("exception", error.what(), "");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0) << (failures.empty() ? "" : failures.front());
}

}  // namespace
