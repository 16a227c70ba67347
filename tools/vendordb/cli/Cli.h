// What every command of orvelanth-db shares: exit codes, output, messages and option parsing.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class Connection; // SqliteHandles.h

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

// The database's file name: the program's, in its current folder, and the tool's copies.
extern const char kDefaultDatabase[];

// The environment variable that names the database where --db does not.
extern const char kDatabaseVariable[];

// Where a command's database comes from, in the order they are looked at.
enum class DatabaseOrigin { Option, Environment, CurrentFolder, UserCopy, Installed };

struct DatabaseChoice {
    std::string path;
    DatabaseOrigin origin = DatabaseOrigin::CurrentFolder;
};

// The database a command reads. given is --db's value ("" when not given), taken as it is, and
// so is $ORVELANTH_DB; else the first that exists of db.db3 in the current folder, the user's
// copy (UserDataFolder) and the installed one; db.db3 in the current folder when none does.
DatabaseChoice ChooseDatabase(const std::string &given);

// The database update writes: as ChooseDatabase, but never the installed one. The user's copy
// stands in for it, copied from the installed one the first time, its folder made. False with
// error when that copy cannot be made.
bool ChooseDatabaseToWrite(const std::string &given, DatabaseChoice *choice, std::string *error);

// The help's words for --db: where the database is looked for without it.
std::string DatabaseOptionHelp();
// The same for update, which writes it.
std::string UpdateDatabaseOptionHelp();
// The order of those places, with the folders named, for the tool's help.
std::string DatabaseOrderHelp();

// Why a database was taken, as info shows it: "(--db)", "(your copy)" ...
std::string OriginWords(DatabaseOrigin origin);

// The name that stands for standard input (and, for an output file, standard output).
extern const char kStandardStream[];

// Thrown by Out when standard output takes no more (a full disk, a closed pipe): what() says why.
// main reports it and exits with EXIT_FAILED.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes text to standard output as it is; throws OutputError when the write fails.
void Out(std::string_view text);

// Flushes standard output at the end of the run; false with why when something was not written.
bool FinishOutput(std::string *why);

// "orvelanth-db: COMMAND: message" on standard error, for what the user should know of a run
// that goes on.
void Note(const std::string &command, const std::string &message);

// The same for a failure; returns EXIT_FAILED.
int Failure(const std::string &command, const std::string &message);

// The same with a pointer to the command's help; returns EXIT_USAGE.
int UsageError(const std::string &command, const std::string &message);

bool IsHelp(const std::string &arg);

// The columns of a console, which the help and the tool's own messages keep within.
constexpr size_t kConsoleColumns = 80;

// Words filled into lines of at most kConsoleColumns: the first line goes on from a line already
// column characters long, the others are indented to column. A line break in words starts a new
// line (two make a blank one). Words in brackets or quotes stay on one line, so an
// option's "[--db FILE]" or a quoted name is never split; a number stays with the word after it,
// and a word that starts with "-" with the one before it. Ends with a line break.
std::string HelpLines(const std::string &words, size_t column);

// An option of a help: its names (with their indent), then its description filled from column
// on; names too long for that get a line of their own.
std::string HelpOption(const std::string &names, size_t column, const std::string &words);

// Reads the value of an option at args[*i], moving *i past it: "--name VALUE", "--name=VALUE",
// and when shortName is given "-o VALUE" and "-oVALUE". Returns false when args[*i] is not that
// option; sets *missing when it is but has no value.
bool TakeValue(const std::vector<std::string> &args, size_t *i, const char *shortName,
               const char *longName, std::string *value, bool *missing);

// Splits the arguments of command into options and operands; "--" ends the options and "-" is
// an operand. -h and --help print the command's help. When dbPath is given, --db FILE is taken
// into it (it stays "" without one: ChooseDatabase); every other option goes to take(&i), which
// returns 0 when it used args[i], EXIT_USAGE after reporting an error, or -1 when the option is not
// the command's. Returns true when the command is to run; false with *status set when the run ends
// here (EXIT_OK after the help, EXIT_USAGE after a reported error).
bool ParseArguments(const std::string &command, const std::vector<std::string> &args,
                    std::vector<std::string> *operands, std::string *dbPath,
                    const std::function<int(size_t *)> &take, int *status);

// Opens the database for reading ("-": read whole from standard input); on failure reports it,
// with how to make one where the tool looked for it itself, and sets *rc.
bool OpenForReading(const std::string &command, const DatabaseChoice &database, Connection *db,
                    int *rc);

// Reads all of standard input, as bytes; false with why when it cannot.
bool ReadStandardInput(std::string *content, std::string *why);
