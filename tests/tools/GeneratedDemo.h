#pragma once
// Demo databases generated once per test suite for a fixed moment: the shop's last kDays days.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DemoDbReader.h"
#include "DemoGenerator.h"
#include "FixtureDb.h"

class GeneratedDemo : public ::testing::Test {
 protected:
  static constexpr int kDays = 5;

  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchFolder>();
    DemoOptions options;
    options.outputDir = scratch_->Path().string();
    options.schemaDir = SchemaDir();
    options.days = kDays;
    options.seed = 7;
    options.now = Now();
    summary_ = GenerateDemo(options);
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  // 14:30 on the fifth day: the days from 6 to 9 March are whole.
  static double Now() { return JulianDay(2026, 3, 10, 14, 30, 0); }
  static std::filesystem::path Asutp(const std::string& schema) {
    return scratch_->Path() / "asutp" / (schema + ".sqlite");
  }
  static std::filesystem::path Lab() { return scratch_->Path() / "lab" / "LAB.sqlite"; }
  static std::filesystem::path Root() { return scratch_->Path(); }
  static const DemoSummary& Summary() { return summary_; }

 private:
  static inline std::unique_ptr<ScratchFolder> scratch_;
  static inline DemoSummary summary_;
};
