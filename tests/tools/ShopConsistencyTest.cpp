// The demo shop holds together: the heats the process-control database shows are in the
// laboratory, heats follow the route in time, and the analyses obey chemistry.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "GeneratedDemo.h"

namespace {

class ShopConsistency : public GeneratedDemo {
 protected:
  // The laboratory's sample types of a heat, each once.
  static std::set<std::string> SampleTypes(const std::string& heat) {
    std::set<std::string> types;
    for (const auto& row : QueryRows(Lab(), "SELECT TIPPROBY FROM probs WHERE NPLAV = " + heat))
      types.insert(row[0]);
    return types;
  }
};

constexpr double kMinute = 1.0 / 1440;

TEST_F(ShopConsistency, ConverterHeatsAreInTheLaboratoryUnderTheirNumber) {
  const auto heats = QueryRows(Asutp("CNV"), "SELECT DISTINCT CODE_UNIT, PL_NUM FROM CNV_out_data");
  ASSERT_EQ(heats.size(), 3u) << "one heat per converter";
  for (const auto& heat : heats) {
    EXPECT_EQ(std::stoll(heat[1]) / 100000, std::stoll(heat[0])) << "converter in the number";
    // Charging begins after the hot metal sample, so a heat in the converter has one.
    EXPECT_TRUE(SampleTypes(heat[1]).count("Чугун")) << "heat " << heat[1];
  }
}

TEST_F(ShopConsistency, CastHeatsHaveEverySampleOfTheirRouteBeforeCasting) {
  const auto heats = QueryRows(Asutp("MNLZ"),
                               "SELECT CODE_UNIT, PL_NUM, min(TM_CRT), "
                               "max(CASE ID_MSG WHEN 252 THEN CAST(MSG AS REAL) END) "
                               "FROM V_DYN_MNLZ GROUP BY CODE_UNIT, PL_NUM");
  ASSERT_EQ(heats.size(), 4u) << "one heat per caster";
  std::set<std::string> distinct;
  for (const auto& heat : heats) {
    distinct.insert(heat[1]);
    const std::set<std::string> types = SampleTypes(heat[1]);
    for (const char* type : {"Чугун", "Сталь", "Шлак", "Ковш"}) {
      EXPECT_TRUE(types.count(type)) << "caster " << heat[0] << " heat " << heat[1] << ": " << type;
    }
    // Casting began its casting time before the message; every sample lies before that.
    const double castStart = std::stod(heat[2]) - std::stod(heat[3]) * kMinute;
    EXPECT_LT(QueryNumber(Lab(), "SELECT max(DATA) FROM probs WHERE NPLAV = " + heat[1]),
              castStart + kMinute)
        << "heat " << heat[1];
  }
  EXPECT_EQ(distinct.size(), 4u) << "a heat is cast on one caster";
}

TEST_F(ShopConsistency, CastingValuesAgreeWithEachOther) {
  const auto casters =
      QueryRows(Asutp("MNLZ"),
                "SELECT CODE_UNIT, max(CASE ID_MSG WHEN 250 THEN CAST(MSG AS REAL) END), "
                "max(CASE ID_MSG WHEN 251 THEN CAST(MSG AS REAL) END), "
                "max(CASE ID_MSG WHEN 252 THEN CAST(MSG AS REAL) END) "
                "FROM V_DYN_MNLZ GROUP BY CODE_UNIT");
  ASSERT_EQ(casters.size(), 4u);
  for (const auto& caster : casters) {
    const double speed = std::stod(caster[1]), length = std::stod(caster[2]);
    const double minutes = std::stod(caster[3]);
    EXPECT_LE(minutes, 60.0) << "caster " << caster[0] << ": a heat casts in at most an hour";
    EXPECT_NEAR(length, speed * minutes, 0.1) << "caster " << caster[0] << ": L = V t";
  }
}

TEST_F(ShopConsistency, AboutTwentyFiveHeatsPerConverterOnEveryWholeDay) {
  // A heat's first sample is its hot metal, taken once per heat.
  const auto perDay = QueryRows(Lab(),
                                "SELECT date(DATA), NPLAV / 100000, count(DISTINCT NPLAV) "
                                "FROM probs WHERE TIPPROBY = 'Чугун' AND date(DATA) < '2026-03-10' "
                                "GROUP BY 1, 2");
  ASSERT_EQ(perDay.size(), 4u * 3u) << "4 whole days, 3 converters";
  for (const auto& day : perDay) {
    EXPECT_GE(std::stoi(day[2]), 22) << day[0] << " converter " << day[1];
    EXPECT_LE(std::stoi(day[2]), 28) << day[0] << " converter " << day[1];
  }
  EXPECT_EQ(QueryNumber(Lab(),
                        "SELECT count(*) FROM (SELECT NPLAV FROM probs WHERE TIPPROBY = 'Чугун' "
                        "GROUP BY NPLAV HAVING count(*) <> 1)"),
            0);
}

TEST_F(ShopConsistency, SamplesFollowTheRouteInTime) {
  // Per heat: numbered in time order, hot metal first, converter slag before any ladle sample.
  EXPECT_EQ(QueryNumber(Lab(),
                        "SELECT count(*) FROM (SELECT DATA, lag(DATA) OVER (PARTITION BY NPLAV "
                        "ORDER BY NPROB) previous FROM probs) WHERE DATA <= previous"),
            0);
  EXPECT_EQ(
      QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE NPROB = 1 AND TIPPROBY <> 'Чугун'"), 0);
  // From the converter's last steel sample to the ladle's first: tapping and the way to the
  // ladle furnace, a few minutes to an hour.
  const auto gaps = QueryRows(Lab(),
                              "SELECT NPLAV, (min(CASE WHEN TIPPROBY = 'Ковш' THEN DATA END) - "
                              "max(CASE WHEN TIPPROBY = 'Сталь' THEN DATA END)) * 1440 "
                              "FROM probs GROUP BY NPLAV HAVING count(CASE WHEN TIPPROBY = 'Ковш' "
                              "THEN 1 END) > 0");
  ASSERT_GT(gaps.size(), 300u);
  for (const auto& gap : gaps) {
    EXPECT_GT(std::stod(gap[1]), 5.0) << "heat " << gap[0];
    EXPECT_LT(std::stod(gap[1]), 90.0) << "heat " << gap[0];
  }
}

TEST_F(ShopConsistency, CarbonNeverRisesThroughTheConverterNorThroughTheLadle) {
  const auto rises = [](const std::string& types) {
    return "SELECT count(*) FROM (SELECT C, lag(C) OVER (PARTITION BY NPLAV ORDER BY DATA) "
           "previous FROM probs WHERE C IS NOT NULL AND TIPPROBY IN (" +
           types + ")) WHERE C > previous";
  };
  EXPECT_EQ(QueryNumber(Lab(), rises("'Чугун', 'Сталь'")), 0);
  EXPECT_EQ(QueryNumber(Lab(), rises("'Ковш'")), 0);
  // It does fall: from hot metal to steel in every heat with both analysed.
  EXPECT_GT(QueryNumber(Lab(),
                        "SELECT count(*) FROM (SELECT C, lag(C) OVER (PARTITION BY NPLAV ORDER BY "
                        "DATA) previous FROM probs WHERE C IS NOT NULL) WHERE C < previous"),
            300);
  // Ladle steel above the converter's last carbon is a recarburised grade (about 0.07 % C and
  // more).
  const std::string recarburised =
      "SELECT count(*), min(ladle) FROM (SELECT NPLAV, max(CASE WHEN TIPPROBY = 'Ковш' THEN C END) "
      "ladle, (SELECT C FROM probs last WHERE last.NPLAV = p.NPLAV AND last.TIPPROBY = 'Сталь' "
      "ORDER BY DATA DESC LIMIT 1) converter FROM probs p GROUP BY NPLAV) WHERE ladle > converter";
  const auto row = QueryRows(Lab(), recarburised).front();
  EXPECT_GT(std::stoi(row[0]), 50);
  EXPECT_GE(std::stod(row[1]), 0.065);
}

TEST_F(ShopConsistency, SlagAnalysesAddUpAndHoldTheIronOfTheirFeO) {
  const std::string feInFeO = "FEOK * 55.845 / 71.844";
  const std::string oxides = "MGO + CAO + SIO2 + FEOK + P2O5 + AL2O3 + MNO";
  ASSERT_GT(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE CAO IS NOT NULL"), 300);
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE CAO IS NOT NULL AND (" + oxides +
                                   ") IS NULL"),
            0)
      << "every slag analysis has every oxide";
  EXPECT_LE(QueryNumber(Lab(), "SELECT max(" + oxides + ") FROM probs"), 100.0);
  // The iron beyond that of FeO weighs at least its own mass, and sulphur is part of the slag.
  EXPECT_LE(QueryNumber(Lab(), "SELECT max(" + oxides + " + ifnull(S, 0) + FE - " + feInFeO +
                                   ") FROM probs"),
            100.0);
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE FE < " + feInFeO), 0);
  EXPECT_EQ(QueryNumber(Lab(), "SELECT count(*) FROM probs WHERE CAO IS NOT NULL AND FE IS NULL"),
            0);
}

}  // namespace
