// What differs between Linux and Windows, behind one interface: PlatformPosix.cpp and
// PlatformWindows.cpp implement it, and the build picks one. No other file of the tool asks
// which platform it is on.
#pragma once

#include <cstdio>
#include <string>

// The id of this process.
unsigned long long ProcessId();

// The processors this process may run on (as taskset limits them), at least 1.
unsigned UsableProcessors();

// Whether stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE *stream);

// Where stream is a pipe, asks for a larger buffer (up to 1 MiB, as far as the system allows):
// a stream of lookups through pipes then waits for the other end far less often. Nothing to do
// elsewhere.
void UseLargePipe(std::FILE *stream);

// Puts stream into binary mode, so the bytes pass as they are (Windows turns LF into CRLF in
// text mode, and reads CRLF as LF); nothing to do elsewhere.
void UseBinaryMode(std::FILE *stream);

// A command-line argument as UTF-8. Windows hands a console program its arguments in the ANSI
// code page, which the tool reads as the system's encoding (SystemEncoding in Encoding.h);
// elsewhere they already are UTF-8.
std::string ArgumentAsUtf8(const std::string &arg);

// The system's ANSI code page (GetACP() on Windows), in which the program shows its text; 0
// where there is none.
unsigned AnsiCodePage();

// Makes the console (where there is one) show the UTF-8 the tool writes, for the run.
void UseUtf8Console();

// Whether this process is alone on its console: Windows made the console for it, as for a
// console program double-clicked in Explorer, which closes with the program; not so in a command
// prompt, nor without a console, nor elsewhere.
bool AloneOnConsole();

// Waits for a key press on the console, or for a character of standard input where that is not
// the console; returns at once at its end.
void WaitForKey();

// An environment variable's value, as UTF-8; "" where it is not set.
std::string EnvironmentValue(const char *name);

// The folder of the user's own copy of the tool's data: $XDG_DATA_HOME/orvelanth (by default
// ~/.local/share/orvelanth) on Linux; on Windows the folder of the executable, with its last
// backslash, where the release package has its db.db3. "" where it cannot be told.
std::string UserDataFolder();

// The folder of the data installed with the tool: on Linux ORVELANTH_INSTALLED_DATA, relative to
// the executable's folder, so a tree moved elsewhere still finds it; "" on Windows, whose
// package keeps its data in the user's folder, and where it cannot be told.
std::string InstalledDataFolder();

// Those two folders as the help names them; "" for the installed one where there is none.
extern const char kUserDataFolderWords[];
extern const char kInstalledDataFolderWords[];

// What is at a path, as a command about to write there sees it.
enum class PathKind {
    Missing, // nothing, or a symbolic link to nothing
    Regular,
    Folder,
    Device, // a character or block device (/dev/null, a terminal, CON)
    Pipe,   // a FIFO or a pipe (/dev/stdout into a pipe, >(gzip > x))
    Other   // a socket and the like
};
struct PathFacts {
    PathKind kind = PathKind::Missing; // of what the path leads to, symbolic links followed
    bool link = false;                 // the path itself is a symbolic link
    // The file's identity where known (st_dev and st_ino; on Windows the volume's serial number
    // and the file index): two names of one file have the same.
    bool identified = false;
    unsigned long long volume = 0, file = 0;
};

// What path names now; Missing also where it cannot be told (a folder on the way that cannot
// be read), which the write then reports.
PathFacts ExaminePath(const std::string &path);
// The same for the file a standard stream (stdin, stdout) reads or writes.
PathFacts ExamineStandardStream(std::FILE *stream);

// Writes to the disk what the system still holds in memory of the file at path (UTF-8), as
// fsync does; false when it cannot be opened or written.
bool SyncFile(const std::string &path);

// Gives the memory freed so far back to the system, where the allocator keeps it for the process
// (glibc's, in an arena per thread): between the files of a build or an update, whose text and
// records are freed as their rows are made.
void ReturnFreedMemory();

// The opposite, for a stream of lookups: the allocator keeps what is freed, and takes even large
// blocks from its arenas, instead of mapping and unmapping them. Each unmapping interrupts every
// processor that runs one of the process's threads.
void KeepFreedMemory();
