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

// The live shop's writes, each inside the caller's transaction. origin is the local wall-clock
// Julian day of the plan's moment 0, moment the shop's moment in seconds from it.
// A converter unit's rows move to the heat; its current operation (message 272) becomes the one
// given.
void WriteConverterUnit(SqliteFile& cnv, int converter, long long heat, int operation);
// Replaces a casting unit's messages by the heat's values at the moment (at the end of casting
// once it is over), none dated after the moment.
void WriteCastingUnit(SqliteFile& mnlz, int caster, const Heat& heat, double origin, double moment,
                      DemoRandom& random);
