// Runs a command (an update) while reading the database as the program does, without a busy
// timeout, one search after another, and tells how long readers were kept out: the searches
// that failed with SQLITE_BUSY and the stretches of time in which every one failed.
// Usage: lock_probe DB COMMAND [ARGUMENT]...   prints "searches busy busy_ms longest_ms"
#include "SqliteHandles.h"
#include "VendorSchema.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lock_probe DB COMMAND [ARGUMENT]...\n");
        return 2;
    }
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    long searches = 0, busy = 0;
    double busyMs = 0, longestMs = 0;
    Clock::time_point busySince;
    bool inBusy = false;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        Connection db;
        bool failed = false;
        // As the program: opened once per run there, here per search so that each one also
        // meets the schema read; no busy timeout.
        if (sqlite3_open_v2(argv[1], db.Out(), SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            Statement statement;
            int rc = sqlite3_prepare_v2(db.get(), kVendorQuery, -1, statement.Out(), nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(statement.get(), 1, "001A2B%", -1, SQLITE_STATIC);
                sqlite3_bind_text(statement.get(), 2, "%", -1, SQLITE_STATIC);
                while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
                }
            }
            failed = rc != SQLITE_DONE;
        } else {
            failed = true;
        }
        db.reset();
        ++searches;
        Clock::time_point now = Clock::now();
        if (failed) {
            ++busy;
            if (!inBusy)
                busySince = now;
            inBusy = true;
        } else if (inBusy) {
            double ms = std::chrono::duration<double, std::milli>(now - busySince).count();
            busyMs += ms;
            longestMs = ms > longestMs ? ms : longestMs;
            inBusy = false;
        }
    }
    if (inBusy) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - busySince).count();
        busyMs += ms;
        longestMs = ms > longestMs ? ms : longestMs;
    }
    std::printf("%ld\t%ld\t%.1f\t%.1f\n", searches, busy, busyMs, longestMs);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
