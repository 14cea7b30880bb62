#pragma once
// The host's regional settings, read once from the environment (LC_ALL, LC_NUMERIC, LANG) the
// first time they are asked for, and fixed for the rest of the run.

// The decimal separator of the host's number format: ',' for a Russian locale, '.' for an
// English or the "C" locale.
char DecimalSeparator();
// The separator between hours, minutes and seconds in the host's time format (':' for the
// Russian and English locales).
char TimeSeparator();

// The decimal separator a locale name stands for ("ru_RU.UTF-8" -> ','; "C" -> '.'): the
// installed locale's own when there is one, else the usual separator of the name's language.
char DecimalSeparatorOfLocale(const char* localeName);

// Replaces the decimal separator that DecimalSeparator reports, for tests that cannot rely on
// the locales installed on the machine; '\0' returns to the one read from the environment.
void OverrideDecimalSeparator(char separator);
