// The build command: registry files in, the vendor database out.
#pragma once

#include "Encoding.h"
#include "IeeeParse.h"

#include <cstdint>
#include <string>
#include <vector>

struct BuildOptions {
    std::string output;
    TextEncoding encoding = TextEncoding::Windows1252;
    bool allowSmall = false;
    std::vector<std::string> inputs;
    // The input at this index is not read from its path: standardInput holds its content.
    size_t fromStandardInput = SIZE_MAX;
    std::string standardInput;
};

// Fewer rows than this for a registry mean a truncated file: 10000 MA-L, 1000 for the others.
// (Complete files hold some 32,500, 4,400, 5,000 and 4,575, the IAB registry being closed.)
int MinimumRows(Registry registry);

// Reads every input, checks it, and writes the database. On success *summary tells what was
// written, one line per registry; on failure error says why and the output file is untouched.
bool BuildVendorDatabase(const BuildOptions &options, std::string *summary, std::string *error);

// The version of the tool, as the metadata records it.
const char *ToolVersion();
