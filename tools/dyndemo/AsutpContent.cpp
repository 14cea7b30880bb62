/*
 * Writes the rows of the process-control databases: the operations catalogue (EPP), the converter
 * units (CNV) and the casters (MNLZ). The Fill functions seed each file once from the production
 * plan, and the Write functions later replace one unit's rows as the shop moves on. Caster rows
 * come from CastingMessages, which derives each value from the heat and the seconds it has been
 * cast, and from InsertCasterMessages, which dates them. Values are stored as text from
 * NumberText, and times as Julian days: origin plus the message's offset in seconds.
 */
#include "AsutpContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "JulianClock.h"
#include "OperationCatalogue.h"

namespace {

// Only the row with this message id carries the converter's planned current operation;
// WriteConverterUnit changes the operation of this row alone, while the other ids get random
// catalogue codes.
constexpr int kCurrentOperationMessage = 272;
constexpr int kOtherConverterMessages[] = {270, 271, 273, 280};

// Decimal text with a '.' point whatever the process locale: what to_number reads.
std::string NumberText(double value, int decimals) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// A caster's message values for a heat, `elapsed` seconds into its casting.
struct CastingValues {
  int id;
  double value;
  int decimals;
};

// castFraction stops at 1, so a finished heat shows only the 2 to 4 t residue in the ladle; e.g. a
// 160 t heat 25 minutes into a 50-minute cast has fraction 0.5 and shows 80 t plus the residue.
std::vector<CastingValues> CastingMessages(const Heat& heat, double elapsed, DemoRandom& random) {
  const double minutes = elapsed / 60.0;
  const double castFraction = std::min(1.0, elapsed / (heat.castEnd - heat.castStart));
  return {
      {250, heat.castingSpeed, 2},                                        // speed, m/min
      {251, heat.castingSpeed * minutes, 1},                              // cast length, m
      {252, minutes, 1},                                                  // casting time, min
      {253, random.Real(70.0, 90.0, 0), 0},                               // mould level, mm
      {254, random.Real(1520.0, 1560.0, 0), 0},                           // tundish, degrees C
      {255, random.Real(2, 4, 1) + heat.weight * (1 - castFraction), 1},  // steel in ladle, t
      {256, random.Real(18.0, 30.0, 1), 1},                               // tundish steel, t
      {257, random.Real(15.0, 40.0, 0), 0},                               // superheat, degrees C
      {258, static_cast<double>(heat.seriesPosition), 0},                 // heat of the series
  };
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

void FillConverterUnits(SqliteFile& cnv, const ProductionPlan& plan, DemoRandom& random) {
  const auto& catalogue = OperationCatalogue();
  auto insert = cnv.Prepare(
      "INSERT INTO CNV_out_data (CODE_UNIT, CODE_OPER, ID_MSG, PL_NUM) VALUES (?, ?, ?, ?)");
  for (const auto& converter : plan.converters) {
    const long long heat = plan.heats[converter.heat].number;
    insert.BindInt(1, converter.converter);
    insert.BindInt(2, converter.operation);
    insert.BindInt(3, kCurrentOperationMessage);
    insert.BindInt(4, heat);
    insert.Execute();
    for (int message : kOtherConverterMessages) {
      // These other messages may carry any catalogue entry; only message 272 follows the plan.
      const auto any =
          static_cast<std::size_t>(random.Int(0, static_cast<long long>(catalogue.size()) - 1));
      insert.BindInt(1, converter.converter);
      insert.BindInt(2, catalogue[any].code);
      insert.BindInt(3, message);
      insert.BindInt(4, heat);
      insert.Execute();
    }
  }
}

namespace {

// The caster's nine messages for the heat as at `moment` (the end of casting once it is over),
// each sent lowLag to highLag seconds before, none before the heat's casting began.
void InsertCasterMessages(SqliteStatement& insert, int caster, const Heat& heat, double origin,
                          double moment, double lowLag, double highLag, DemoRandom& random) {
  // Example: casting began at -1200 s and ends at 1800 s, and moment is 0. The values are then for
  // 1200 s (20 min) of casting, and with lags of 5 to 60 each message is dated 60 to 5 s before 0.
  const double last = std::min(moment, heat.castEnd);  // the caster's latest message
  for (const auto& message : CastingMessages(heat, last - heat.castStart, random)) {
    // The clamp keeps a heat that began only seconds ago from having messages dated before its
    // start.
    const double sent = std::max(heat.castStart, last - random.Real(lowLag, highLag, 0));
    insert.BindInt(1, caster);
    insert.BindInt(2, message.id);
    insert.BindText(3, NumberText(message.value, message.decimals));
    insert.BindInt(4, heat.number);
    // The time is rounded to whole seconds before conversion, so stored times fall on second
    // boundaries.
    insert.BindDouble(5, origin + DaysFromSeconds(std::round(sent)));
    insert.Execute();
  }
}

constexpr const char* kInsertCasterMessage =
    "INSERT INTO V_DYN_MNLZ (CODE_UNIT, ID_MSG, MSG, PL_NUM, TM_CRT) VALUES (?, ?, ?, ?, ?)";

}  // namespace

void FillCastingUnits(SqliteFile& mnlz, const ProductionPlan& plan, double now,
                      DemoRandom& random) {
  auto insert = mnlz.Prepare(kInsertCasterMessage);
  for (const auto& caster : plan.casters) {
    // A caster that has cast no heat yet gets no rows.
    if (caster.heat < 0) continue;
    const Heat& heat = plan.heats[static_cast<std::size_t>(caster.heat)];
    // At generation the moment is 0 for a heat still casting and its end for a finished one,
    // floored to whole seconds, with the wider 5 to 60 s lag; now serves as the origin.
    InsertCasterMessages(insert, caster.caster, heat, now, std::floor(std::min(0.0, heat.castEnd)),
                         5, 60, random);
  }
}

void WriteConverterUnit(SqliteFile& cnv, int converter, long long heat, int operation) {
  // Every row of the unit, the current-operation row and the others, moves to the new heat.
  auto heatOf = cnv.Prepare("UPDATE CNV_out_data SET PL_NUM = ? WHERE CODE_UNIT = ?");
  heatOf.BindInt(1, heat);
  heatOf.BindInt(2, converter);
  heatOf.Execute();
  auto operationOf =
      cnv.Prepare("UPDATE CNV_out_data SET CODE_OPER = ? WHERE CODE_UNIT = ? AND ID_MSG = ?");
  operationOf.BindInt(1, operation);
  operationOf.BindInt(2, converter);
  operationOf.BindInt(3, kCurrentOperationMessage);
  operationOf.Execute();
}

void WriteCastingUnit(SqliteFile& mnlz, int caster, const Heat& heat, double origin, double moment,
                      DemoRandom& random) {
  // Deleting first leaves the unit with exactly the nine freshly dated rows, and their 0 to 5 s
  // lag places them just before the moment.
  auto remove = mnlz.Prepare("DELETE FROM V_DYN_MNLZ WHERE CODE_UNIT = ?");
  remove.BindInt(1, caster);
  remove.Execute();
  auto insert = mnlz.Prepare(kInsertCasterMessage);
  InsertCasterMessages(insert, caster, heat, origin, moment, 0, 5, random);
}
