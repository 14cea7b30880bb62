// The demo's chemistry as a metallurgist reads it, over several shops (seeds): residuals that
// come with the charge, sulphur that the ladle slag takes up, microalloying that only the ladle
// brings, turndown carbon and manganese that follow the grade and the blow, converter slag
// that is the more oxidised the lower the carbon, and analyses that wait only for the newest
// samples.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoDbReader.h"
#include "DemoGenerator.h"
#include "FixtureDb.h"
#include "ProductionPlan.h"

namespace fs = std::filesystem;

namespace {

struct Shop {
  std::uint64_t seed;
  std::unique_ptr<ScratchFolder> folder;
  DemoOptions options;
  fs::path Lab() const { return folder->Path() / "lab" / "LAB.sqlite"; }
};

class ChemistryRules : public ::testing::Test {
 protected:
  // Three days of four shops, each at another moment of the day.
  static void SetUpTestSuite() {
    for (std::uint64_t seed : {21, 22, 23, 24}) {
      Shop shop{seed, std::make_unique<ScratchFolder>(), {}};
      shop.options.outputDir = shop.folder->Path().string();
      shop.options.schemaDir = SchemaDir();
      shop.options.days = 3;
      shop.options.seed = seed;
      shop.options.now = JulianDay(2026, 5, 12, 6 + static_cast<int>(seed % 5) * 4, 17, 0);
      GenerateDemo(shop.options);
      shops_.push_back(std::move(shop));
    }
  }
  static void TearDownTestSuite() { shops_.clear(); }

  // Runs the query on every shop; the rows of all of them, each row naming its seed first.
  static std::vector<Row> AllRows(const std::string& sql) {
    std::vector<Row> all;
    for (const auto& shop : shops_) {
      for (auto& row : QueryRows(shop.Lab(), sql)) {
        row.insert(row.begin(), std::to_string(shop.seed));
        all.push_back(std::move(row));
      }
    }
    return all;
  }
  static double Sum(const std::string& sql) {
    double sum = 0;
    for (const auto& shop : shops_) sum += QueryNumber(shop.Lab(), sql);
    return sum;
  }

  static inline std::vector<Shop> shops_;
};

// The converter's samples of a heat: the turndown sample is the steel sample right before the
// converter slag, a reblow sample any steel sample after it.
const std::string kTurndown =
    "SELECT s.NPLAV, s.C, s.MN, s.S, s.TI, s.V, s.NB, s.B, s.CA, "
    "(SELECT FEOK FROM probs g WHERE g.NPLAV = s.NPLAV AND g.TIPPROBY = 'Шлак') feo, "
    "(SELECT min(C) FROM probs r WHERE r.NPLAV = s.NPLAV AND r.TIPPROBY = 'Сталь' AND "
    " r.DATA > s.DATA) reblow, "
    "(SELECT max(MN) FROM probs r WHERE r.NPLAV = s.NPLAV AND r.TIPPROBY = 'Сталь' AND "
    " r.DATA > s.DATA) reblowMn, "
    "(SELECT max(C) FROM probs l WHERE l.NPLAV = s.NPLAV AND l.TIPPROBY = 'Ковш') ladle "
    "FROM probs s WHERE s.TIPPROBY = 'Сталь' AND s.C IS NOT NULL AND s.DATA = "
    "(SELECT max(DATA) FROM probs t WHERE t.NPLAV = s.NPLAV AND t.TIPPROBY = 'Сталь' AND "
    " t.DATA < (SELECT DATA FROM probs g WHERE g.NPLAV = s.NPLAV AND g.TIPPROBY = 'Шлак'))";

TEST_F(ChemistryRules, ScrapResidualsKeepTheChargesValuesThroughTheHeat) {
  struct Residual {
    const char* column;
    double unit;  // the last decimal the laboratory reports
  };
  for (const Residual residual :
       {Residual{"CU", 0.001}, Residual{"NI", 0.001}, Residual{"CR", 0.001}, Residual{"MO", 0.0001},
        Residual{"SN", 0.0001}, Residual{"AS_", 0.0001}}) {
    const std::string column = residual.column;
    // Analytical scatter of +-2 % and the rounding of two analyses at most.
    const auto spread = AllRows("SELECT NPLAV, min(" + column + "), max(" + column +
                                ") FROM probs WHERE TIPPROBY IN ('Сталь', 'Ковш') AND " + column +
                                " IS NOT NULL GROUP BY NPLAV HAVING count(*) > 1");
    ASSERT_GT(spread.size(), 300u) << column;
    for (const auto& heat : spread) {
      const double low = std::stod(heat[2]), high = std::stod(heat[3]);
      EXPECT_LE(high - low, 0.045 * high + residual.unit)
          << "seed " << heat[0] << " heat " << heat[1] << " " << column;
    }
  }
}

TEST_F(ChemistryRules, LadleSlagTakesUpSulphur) {
  // Every ladle sample has less sulphur than every converter steel sample of its heat...
  EXPECT_EQ(Sum("SELECT count(*) FROM probs l WHERE l.TIPPROBY = 'Ковш' AND l.S >= (SELECT "
                "min(S) FROM probs s WHERE s.NPLAV = l.NPLAV AND s.TIPPROBY = 'Сталь')"),
            0);
  // ...and each ladle sample less than the one before.
  EXPECT_EQ(
      Sum("SELECT count(*) FROM (SELECT S, lag(S) OVER (PARTITION BY NPLAV ORDER BY DATA) "
          "previous FROM probs WHERE TIPPROBY = 'Ковш' AND S IS NOT NULL) WHERE S > previous"),
      0);
  EXPECT_GT(Sum("SELECT count(*) FROM probs WHERE TIPPROBY = 'Ковш' AND S IS NOT NULL"), 500);
}

TEST_F(ChemistryRules, MicroalloyingComesWithTheLadleOnly) {
  struct Element {
    const char* column;
    double trace;    // the most the converter's steel carries
    double alloyed;  // the least of an alloyed grade's ladle
  };
  for (const Element element :
       {Element{"TI", 0.002, 0.01}, Element{"V", 0.003, 0.07}, Element{"NB", 0.002, 0.02},
        Element{"B", 0.0003, 0.001}, Element{"CA", 0.0003, 0.001}}) {
    const std::string column = element.column;
    EXPECT_LE(Sum("SELECT count(*) FROM probs WHERE TIPPROBY = 'Сталь' AND " + column + " > " +
                  std::to_string(element.trace)),
              0)
        << column;
    // Alloyed heats exist in every shop; the ladle samples of a heat agree on being alloyed.
    EXPECT_GT(Sum("SELECT count(DISTINCT NPLAV) FROM probs WHERE TIPPROBY = 'Ковш' AND " + column +
                  " >= " + std::to_string(element.alloyed * 0.97)),
              20)
        << column;
    EXPECT_EQ(Sum("SELECT count(*) FROM (SELECT NPLAV FROM probs WHERE TIPPROBY = 'Ковш' AND " +
                  column + " IS NOT NULL GROUP BY NPLAV HAVING min(" + column +
                  ") <= " + std::to_string(element.trace) + " AND max(" + column + ") > " +
                  std::to_string(element.trace) + ")"),
              0)
        << column;
  }
}

TEST_F(ChemistryRules, TurndownCarbonFollowsTheGradeAndTheBlow) {
  const auto heats = AllRows(kTurndown);
  ASSERT_GT(heats.size(), 600u);
  int low = 0;
  for (const auto& heat : heats) {
    const double carbon = std::stod(heat[2]);
    low += carbon >= 0.03 && carbon <= 0.08;
    EXPECT_GE(carbon, 0.03) << "seed " << heat[0] << " heat " << heat[1];
    EXPECT_LE(carbon, 0.35) << "seed " << heat[0] << " heat " << heat[1];
    // A heat turned down above low carbon is reblown, or its grade takes carbon in the ladle.
    if (carbon > 0.10) {
      const bool reblown = heat[11] != "NULL" && std::stod(heat[11]) < carbon;
      const bool recarburised = heat[13] != "NULL" && std::stod(heat[13]) > carbon;
      EXPECT_TRUE(reblown || recarburised) << "seed " << heat[0] << " heat " << heat[1];
    }
  }
  EXPECT_GT(low, static_cast<int>(heats.size()) * 65 / 100) << "most heats at 0.03-0.08 % C";
}

TEST_F(ChemistryRules, ManganeseFallsThroughTheBlowAndTheReblow) {
  EXPECT_EQ(Sum("SELECT count(*) FROM (SELECT MN, lag(MN) OVER (PARTITION BY NPLAV ORDER BY "
                "DATA) previous FROM probs WHERE TIPPROBY = 'Сталь' AND MN IS NOT NULL) "
                "WHERE MN > previous"),
            0);
  int reblown = 0, lower = 0;
  for (const auto& heat : AllRows(kTurndown)) {
    if (heat[12] == "NULL") continue;
    ++reblown;
    lower += std::stod(heat[12]) < std::stod(heat[3]);
  }
  EXPECT_GT(reblown, 100);
  EXPECT_GT(lower, reblown * 8 / 10);
}

TEST_F(ChemistryRules, LowCarbonTurndownLeavesTheMostOxidisedSlag) {
  double lowSum = 0, highSum = 0;
  int lowCount = 0, highCount = 0;
  for (const auto& heat : AllRows(kTurndown)) {
    if (heat[10] == "NULL") continue;
    const double carbon = std::stod(heat[2]), feo = std::stod(heat[10]);
    if (carbon < 0.05) {
      lowSum += feo;
      ++lowCount;
    } else if (carbon >= 0.08) {
      highSum += feo;
      ++highCount;
    }
  }
  ASSERT_GT(lowCount, 50);
  ASSERT_GT(highCount, 50);
  EXPECT_GT(lowSum / lowCount, highSum / highCount + 5) << "% FeO";
}

TEST_F(ChemistryRules, OnlyTheNewestSamplesWaitAndExactlyThoseThePlanHasPending) {
  for (const auto& shop : shops_) {
    DemoRandom random(shop.seed);
    const ProductionPlan plan = PlanProduction(shop.options, random);
    long long pending = 0;
    for (const auto& sample : plan.samples) pending += sample.analysedAt > 0;
    const std::string noAnalysis =
        "SELECT count(*) FROM probs WHERE C IS NULL AND CAO IS NULL AND FE IS NULL";
    EXPECT_EQ(QueryNumber(shop.Lab(), noAnalysis), pending) << "seed " << shop.seed;
    EXPECT_EQ(QueryNumber(shop.Lab(), noAnalysis + " AND DATA < " +
                                          std::to_string(shop.options.now - 10.0 / 1440)),
              0)
        << "seed " << shop.seed;
  }
}

}  // namespace
