#pragma once
// Content of the process-control database: the operations catalogue (EPP), the converter
// units' current operations (CNV) and the casting units' process messages (MNLZ).
// Each function inserts into a file whose schema already exists, inside the caller's transaction.

#include "DemoRandom.h"
#include "SqliteFile.h"

void FillOperationCatalogue(SqliteFile& epp);
// Converter units 1..3: one current-operation row (message 272) each, plus other messages.
void FillConverterUnits(SqliteFile& cnv, DemoRandom& random);
// Casting units 1..4: one row per message id 250..258, created shortly before now.
void FillCastingUnits(SqliteFile& mnlz, DemoRandom& random, double now);
