// The commands of orvelanth-db, each given the arguments after its name; each returns the exit
// status (EXIT_OK, EXIT_FAILED or EXIT_USAGE of Cli.h).
#pragma once

#include <string>
#include <vector>

int BuildCommand(const std::vector<std::string> &args);
int SearchCommand(const std::vector<std::string> &args);
int LookupCommand(const std::vector<std::string> &args);
int InfoCommand(const std::vector<std::string> &args);
