#pragma once
// The converter units' state: three objects, units 1 to 3 in order, each with the unit's heat
// number, the name of the operation in progress and its code, read from the query's current
// row (the first row of the result).

#include "data/TAggrJson.h"

class TJsonCnv : public TAggrJson {
 public:
  // Reads DM.qTovrel on DM.DBAsutp; runs the query once and builds the first array.
  TJsonCnv();
  // The same over a given session and query (both must outlive the converter).
  TJsonCnv(TOraSession& session, TOraQuery& query);

  // The name given to a unit whose name text is empty, and the operation code likewise.
  static const char* const IdleName;
  static const char* const IdleCode;

 protected:
  void FillData() override;

 private:
  TJSONArray BuildArray() const;
};
