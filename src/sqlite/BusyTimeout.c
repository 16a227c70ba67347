/* Built into sqlite3.dll: every connection it opens waits for another process's lock instead of
 * failing at once. The program opens db.db3 with no busy timeout of its own, so without this a
 * search that meets orvelanth-db's commit (a few milliseconds) comes back empty, which reads as
 * "not registered". sqlite3_initialize calls orvelanth_sqlite_init once (SQLITE_EXTRA_INIT), and
 * the auto-extension runs on every sqlite3_open. A connection that sets its own timeout or busy
 * handler replaces this one. */
#include "sqlite3.h"

/* Long enough for any commit of a vendor database under Wine, short enough that a search stuck
 * behind a writer that never ends still comes back. */
#define ORVELANTH_BUSY_TIMEOUT_MS 10000

static int SetBusyTimeout(sqlite3 *db, char **error, const void *api)
{
    (void)error;
    (void)api;
    return sqlite3_busy_timeout(db, ORVELANTH_BUSY_TIMEOUT_MS);
}

int orvelanth_sqlite_init(const char *unused)
{
    (void)unused;
    return sqlite3_auto_extension((void (*)(void))SetBusyTimeout);
}
