// What every command of orvelanth-db shares: exit codes, output, messages and option parsing.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// The database a command reads when --db is not given: the program's, in the current folder.
extern const char kDefaultDatabase[];

// Writes text to standard output as it is.
void Out(const std::string &text);

// "orvelanth-db: COMMAND: message" on standard error; returns EXIT_FAILED.
int Failure(const std::string &command, const std::string &message);

// The same with a pointer to --help; returns EXIT_USAGE.
int UsageError(const std::string &command, const std::string &message);

// Text typed on the command line, as UTF-8.
std::string TypedText(const std::string &arg);

bool IsHelp(const std::string &arg);

// Reads the value of an option given as "--name VALUE" or "--name=VALUE" (or "SHORT VALUE") at
// args[*i], moving *i past it. Returns false when args[*i] is not that option; sets *missing
// when it is but has no value.
bool TakeValue(const std::vector<std::string> &args, size_t *i, const char *shortName,
               const char *longName, std::string *value, bool *missing);

// Splits args into options and operands; "--" ends the options and "-" is an operand. When
// dbPath is given, --db FILE is taken into it (it starts as kDefaultDatabase); every other
// option goes to take(&i), which returns 0 when it used args[i], EXIT_USAGE after reporting an
// error, or -1 when the option is not the command's. Returns 0, or EXIT_USAGE after reporting.
int ParseArguments(const std::string &command, const std::vector<std::string> &args,
                   std::vector<std::string> *operands, std::string *dbPath,
                   const std::function<int(size_t *)> &take);

// Opens the database at path for reading; on failure reports it and sets *rc.
bool OpenForReading(const std::string &command, const std::string &path, sqlite3 **db, int *rc);
