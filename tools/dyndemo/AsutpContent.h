#pragma once
// Content of the process-control database: the operations catalogue (EPP), the converter
// units' current operations (CNV) and the casting units' process messages (MNLZ), the latter
// two as the plan has them at the moment of generation.
// Each function inserts into a file whose schema already exists, inside the caller's transaction.

#include "DemoRandom.h"
#include "ProductionPlan.h"
#include "SqliteFile.h"

void FillOperationCatalogue(SqliteFile& epp);
// Converter units 1..3: the current operation (message 272) of each, plus other messages, all
// under the heat in the converter.
void FillConverterUnits(SqliteFile& cnv, const ProductionPlan& plan, DemoRandom& random);
// Casting units 1..4: one row per message id 250..258 for the heat the caster casts, or else
// the last heat it cast with its values at the end of casting. now is the local wall-clock
// Julian day of the moment of generation.
void FillCastingUnits(SqliteFile& mnlz, const ProductionPlan& plan, double now, DemoRandom& random);
