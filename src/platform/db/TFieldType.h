#pragma once
// The kinds of value a field or a parameter holds.

enum class TFieldType { ftUnknown, ftInteger, ftFloat, ftString, ftDate };
