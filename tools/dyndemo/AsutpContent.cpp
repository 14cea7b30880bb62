#include "AsutpContent.h"

#include <charconv>
#include <string>

#include "JulianClock.h"
#include "OperationCatalogue.h"

namespace {

constexpr int kCurrentOperationMessage = 272;
constexpr int kOtherConverterMessages[] = {270, 271, 273, 280};

// One casting message: its id and the range of its value.
struct CastingMessage {
  int id;
  double low;
  double high;
  int decimals;
};

constexpr CastingMessage kCastingMessages[] = {
    {250, 0.6, 1.2, 2},        // casting speed, m/min
    {251, 0.5, 45.0, 1},       // cast length, m
    {252, 1.0, 60.0, 1},       // casting time, min
    {253, 70.0, 90.0, 0},      // mould level, mm
    {254, 1520.0, 1560.0, 0},  // steel temperature in the tundish, degrees C
    {255, 40.0, 160.0, 1},     // steel left in the ladle, t
    {256, 18.0, 30.0, 1},      // steel in the tundish, t
    {257, 15.0, 40.0, 0},      // superheat, degrees C
    {258, 1.0, 12.0, 0},       // heat number in the series
};

// Decimal text with a '.' point whatever the process locale: what to_number reads.
std::string NumberText(double value, int decimals) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

long long HeatNumber(DemoRandom& random, int unit) {
  return unit * 100000LL + random.Int(1000, 99999);
}

}  // namespace

void FillOperationCatalogue(SqliteFile& epp) {
  auto insert =
      epp.Prepare("INSERT INTO EPP_CAT_OPER (CODE_OPER, NAME, CODE_GROUPUNIT) VALUES (?, ?, ?)");
  for (const auto& operation : OperationCatalogue()) {
    insert.BindInt(1, operation.code);
    insert.BindText(2, operation.name);
    insert.BindInt(3, operation.group);
    insert.Execute();
  }
}

void FillConverterUnits(SqliteFile& cnv, DemoRandom& random) {
  const std::vector<int> converterCodes = OperationCodes(kConverterGroup);
  const auto& catalogue = OperationCatalogue();
  auto insert = cnv.Prepare(
      "INSERT INTO CNV_out_data (CODE_UNIT, CODE_OPER, ID_MSG, PL_NUM) VALUES (?, ?, ?, ?)");
  for (int unit = 1; unit <= 3; ++unit) {
    const long long heat = HeatNumber(random, unit);
    const auto pick =
        static_cast<std::size_t>(random.Int(0, static_cast<long long>(converterCodes.size()) - 1));
    insert.BindInt(1, unit);
    insert.BindInt(2, converterCodes[pick]);
    insert.BindInt(3, kCurrentOperationMessage);
    insert.BindInt(4, heat);
    insert.Execute();
    for (int message : kOtherConverterMessages) {
      const auto any =
          static_cast<std::size_t>(random.Int(0, static_cast<long long>(catalogue.size()) - 1));
      insert.BindInt(1, unit);
      insert.BindInt(2, catalogue[any].code);
      insert.BindInt(3, message);
      insert.BindInt(4, heat);
      insert.Execute();
    }
  }
}

void FillCastingUnits(SqliteFile& mnlz, DemoRandom& random, double now) {
  auto insert = mnlz.Prepare(
      "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG, MSG, PL_NUM, TM_CRT) VALUES (?, ?, ?, ?, ?)");
  for (int unit = 1; unit <= 4; ++unit) {
    const long long heat = HeatNumber(random, static_cast<int>(random.Int(1, 3)));
    for (const auto& message : kCastingMessages) {
      insert.BindInt(1, unit);
      insert.BindInt(2, message.id);
      insert.BindText(3, NumberText(random.Real(message.low, message.high, message.decimals),
                                    message.decimals));
      insert.BindInt(4, heat);
      insert.BindDouble(5, now - DaysFromSeconds(static_cast<double>(random.Int(5, 600))));
      insert.Execute();
    }
  }
}
