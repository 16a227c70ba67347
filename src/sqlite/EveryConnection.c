/* Built into sqlite3.dll: what every connection it opens gets before its first read, since the
 * program opens db.db3 as it always has and sets nothing. sqlite3_initialize calls
 * orvelanth_sqlite_init once (SQLITE_EXTRA_INIT), and the auto-extension runs on every open.
 * - A busy timeout: without one, a search that meets orvelanth-db's commit (a few milliseconds)
 *   fails at once and the list comes back empty, which reads as "not registered". A connection
 *   that sets its own timeout or busy handler replaces this one.
 * - A journal left beside the file by a write to another file of that name (a killed update,
 *   then a db.db3 copied over the old one) is set aside, so that the first read does not play
 *   the old pages back into the new file. */
#include "sqlite3.h"

#include "ForeignJournal.h"

/* Long enough for any commit of a vendor database under Wine, short enough that a search stuck
 * behind a writer that never ends still comes back. */
#define ORVELANTH_BUSY_TIMEOUT_MS 10000

static int SetUpConnection(sqlite3 *db, char **error, const void *api)
{
    const char *path = sqlite3_db_filename(db, "main");
    char aside[ORVELANTH_ASIDE_PATH_MAX];
    (void)error;
    (void)api;
    if (path != NULL && path[0] != '\0')
        orvelanth_set_aside_foreign_journal(path, aside, sizeof aside, NULL);
    return sqlite3_busy_timeout(db, ORVELANTH_BUSY_TIMEOUT_MS);
}

int orvelanth_sqlite_init(const char *unused)
{
    (void)unused;
    return sqlite3_auto_extension((void (*)(void))SetUpConnection);
}
