/*
 * Keeps the three queries' SQL as line lists that are built once, on first use, and shapes the
 * chemistry query for each request. LoadHimQuery installs the stored text and declares its three
 * integer parameters. ApplyHimSelection then rewrites the two selection lines only where they
 * differ and binds the values those lines name, so it must run after LoadHimQuery and on a query
 * no one else is using.
 */
#include "data/StoredQueries.h"

#include "data/HimSelection.h"
#include "platform/db/TOraQuery.h"

const std::vector<std::string>& TovrelSql() {
  // A function-local static: built once, on the first call, and shared by reference for the rest
  // of the run. C++ runs that first build once even when threads call at the same time.
  static const std::vector<std::string> lines{
      "WITH cat_oper",
      "     AS (SELECT EPP.EPP_CAT_OPER.CODE_OPER, EPP.EPP_CAT_OPER.NAME",
      "           FROM EPP.EPP_CAT_OPER",
      "          WHERE EPP.EPP_CAT_OPER.CODE_GROUPUNIT = 30),",
      "     cnv_dyn",
      "     AS (SELECT CODE_UNIT,",
      "                CODE_OPER,",
      "                ID_MSG,",
      "                PL_NUM",
      "           FROM CNV.CNV_out_data",
      "          WHERE id_msg = 272),",
      "     cnv_1",
      "     AS (SELECT id_msg,code_oper code_oper_1,",
      "     code_unit code_unit_1, pl_num pl_num_1, name name_1",
      "           FROM cnv_dyn JOIN cat_oper USING (CODE_OPER)",
      "          WHERE code_unit = 1),",
      "     cnv_2",
      "     AS (SELECT id_msg,code_oper code_oper_2,",
      "     code_unit code_unit_2, pl_num pl_num_2, name name_2",
      "           FROM cnv_dyn JOIN cat_oper USING (CODE_OPER)",
      "          WHERE code_unit = 2),",
      "     cnv_3",
      "     AS (SELECT id_msg,code_oper code_oper_3,",
      "     code_unit code_unit_3, pl_num pl_num_3, name name_3",
      "           FROM cnv_dyn JOIN cat_oper USING (CODE_OPER)",
      "          WHERE code_unit = 3)",
      "SELECT *",
      "  FROM cnv_1",
      "  left join cnv_2 using(id_msg)",
      "  left join cnv_3 using(id_msg)",
  };
  return lines;
}

const std::vector<std::string>& DynMnlzSql() {
  static const std::vector<std::string> lines{
      "WITH m1",
      "     AS (SELECT CODE_UNIT CODE_UNIT_1,",
      "               ID_MSG,",
      "               to_number(MSG) MSG_1,",
      "               PL_NUM  PL_NUM_1,",
      "               TM_CRT  TM_CRT_1",
      "           FROM MNLZ.V_DYN_MNLZ",
      "          WHERE code_unit = 1),",
      "     m2",
      "     AS (SELECT  CODE_UNIT CODE_UNIT_2,",
      "                ID_MSG,",
      "             to_number(MSG)  MSG_2,",
      "               PL_NUM  PL_NUM_2,",
      "              TM_CRT  TM_CRT_2",
      "           FROM MNLZ.V_DYN_MNLZ",
      "          WHERE code_unit = 2),",
      "     m3",
      "     AS (SELECT CODE_UNIT CODE_UNIT_3,",
      "                ID_MSG,",
      "               to_number(MSG) MSG_3,",
      "              PL_NUM  PL_NUM_3,",
      "              TM_CRT  TM_CRT_3",
      "           FROM MNLZ.V_DYN_MNLZ",
      "          WHERE code_unit = 3),",
      "     m4",
      "     AS (SELECT CODE_UNIT CODE_UNIT_4,",
      "                ID_MSG,",
      "               to_number(MSG) MSG_4,",
      "               PL_NUM PL_NUM_4,",
      "               TM_CRT TM_CRT_4",
      "           FROM MNLZ.V_DYN_MNLZ",
      "          WHERE code_unit = 4)",
      "SELECT * ",
      "from m1",
      "full join m2 using (id_msg)",
      "full join m3 using (id_msg)",
      "full join m4 using (id_msg)",
      "order by id_msg",
  };
  return lines;
}

const std::vector<std::string>& HimSql() {
  // Entry 4 is HimDayLine plus one blank and entry 5 is empty, at HimSelectionLine and
  // HimTypeLine. Because of the blank, the first day-mode selection still rewrites entry 4 once,
  // and later selections of the same shape leave it alone.
  static const std::vector<std::string> lines{
      "with ",
      "him as (",
      "select *",
      "from probs",
      std::string(HimDayLine) + " ",
      "",
      "),",
      "himWithRowNum as (select TIPPROBY,data,",
      "   NPLAV, NPROB, ",
      "   C, MN, SI, ",
      "   S, P, CR, ",
      "   NI, CU, TI, ",
      "   AL, ALSOL, AS_, ",
      "   N, W, MO, ",
      "   V, CA, NB, ",
      "   B, CO, MGO, ",
      "   CAO, SIO2, FE, ",
      "   FEOK, P2O5, AL2O3, ",
      "   MNO, OCH1,  ",
      "   SN, PB, ",
      "   ZN, ",
      "",
      "   row_number() over(order by data desc) rn",
      "   from him) ",
      "",
      "select  TIPPROBY,  to_char(DATA,'dd.mm.yyyy') dt, ",
      "   to_char(DATA,'HH24:Mi') tm, ",
      "   NPLAV, NPROB, ",
      "   C, MN, SI, ",
      "   S, P, CR, ",
      "   NI, CU, TI, ",
      "   AL, ALSOL, AS_, ",
      "   N, W, MO, ",
      "   V, CA, NB, ",
      "   B, CO, MGO, ",
      "   CAO, SIO2, FE, ",
      "   FEOK, P2O5, AL2O3, ",
      "   MNO, OCH1,  ",
      "   SN, PB, ",
      "   ZN   ",
      "from himWithRowNum",
      "where rn  >=:rowStart  and rn  <=:rowEnd",
  };
  return lines;
}

void LoadHimQuery(TOraQuery& query) {
  query.UniDirectional = true;  // its converter reads each row once, straight into its array
  query.SQL().Assign(HimSql());
  // Only the day window's parameters are declared here; npl and type appear once ApplyHimSelection
  // writes their lines into the text.
  query.DeclareParam("days", TFieldType::ftInteger);
  query.DeclareParam("rowStart", TFieldType::ftInteger);
  query.DeclareParam("rowEnd", TFieldType::ftInteger);
}

namespace {

// Replaces a line of the query's SQL unless it holds that text already: every change of the
// list reads the whole text again for its parameters.
void PutLine(TOraQuery& query, std::size_t index, const char* line) {
  // The comparison avoids a re-read of the text, and keeps the prepared statement, when the line
  // already holds its text.
  if (query.SQL()[index] != line) query.SQL().Put(index, line);
}

}  // namespace

void ApplyHimSelection(TOraQuery& query, const HimSelection& selection) {
  // The lines go in before any value is bound, because rewriting them re-reads the parameters: npl
  // and type exist only once their lines are in.
  PutLine(query, HimSelectionLine, selection.heat ? HimHeatLine : HimDayLine);
  // When every type is selected the filter line is emptied, which also drops :type from the text.
  PutLine(query, HimTypeLine, selection.SelectsEveryType() ? "" : HimTypeFilterLine);
  // rn numbers the selected samples newest first, and both bounds are inclusive: rowStart 1 and
  // rowEnd 50 give the 50 newest.
  query.ParamByName("rowStart").SetAsString(selection.rowStart);
  query.ParamByName("rowEnd").SetAsString(selection.rowEnd);
  // Heat mode has replaced the day line, so :days is no longer in the text and only npl is bound.
  if (selection.heat) {
    query.ParamByName("npl").SetAsInteger(*selection.heat);
  } else {
    query.ParamByName("days").SetAsString(selection.days);
  }
  // type is bound only while HimTypeFilterLine stands at HimTypeLine, the one line that names it.
  if (!selection.SelectsEveryType()) query.ParamByName("type").SetAsString(selection.type);
}
