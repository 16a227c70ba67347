// The text and CSV files of one registry made one: each gives what the other lacks.
#pragma once

#include "IeeeParse.h"

#include <string>

// The records of a registry's .txt and .csv files of one download paired up (the same
// assignments; duplicates of a prefix in the same order): the text's records take the
// organization as the CSV writes it, since the text files drop its double quotes, and keep their
// address, which the text file splits into its lines where the CSV has one string. False with
// error when the two do not hold the same assignments.
bool MergeTextAndCsv(RegistrySource *text, const RegistrySource &csv, std::string *error);
