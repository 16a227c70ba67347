/* Whether the rollback journal beside a database was written for that very file. A write cut
 * short (a killed update) leaves DB-journal; SQLite plays it back into whatever file then has
 * the name, so a db.db3 copied or unzipped over the old one would get the old pages. Plain C:
 * sqlite3.dll runs the same check as every connection opens, and so does orvelanth-db.
 *
 * A journal is foreign when its copy of the database's first page disagrees with the file's:
 * another page size, another file stamp (the user version, which a build sets to a random
 * number), or a change counter that the cut write cannot have left (it adds one at most).
 * A journal without a copy of the first page, a file of a few bytes, and the journal of a writer
 * that holds its lock are left to SQLite. */
#ifndef ORVELANTH_FOREIGN_JOURNAL_H
#define ORVELANTH_FOREIGN_JOURNAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ORVELANTH_JOURNAL_NONE = 0,   /* no journal, an empty one, or one SQLite ignores */
    ORVELANTH_JOURNAL_OWN = 1,    /* the file's own, or one this check cannot tell */
    ORVELANTH_JOURNAL_FOREIGN = 2 /* written for another file of that name */
};

/* The kind of path's journal (path in UTF-8, as SQLite names files); for a foreign one, *why
 * (when why is given) says how it showed, in a static string. */
int orvelanth_journal_kind(const char *path, const char **why);

/* Reads size bytes at offset of a journal into bytes; 1 when all of them came. */
typedef int (*orvelanth_journal_read)(void *context, long offset, unsigned char *bytes,
                                      size_t size);

/* The same for a journal read through read, beside a database whose first 100 bytes are
 * current (NULL for a file of fewer). */
int orvelanth_journal_kind_of(orvelanth_journal_read read, void *context,
                              const unsigned char *current, const char **why);

/* The journal's copy of the first 100 bytes of page 1 into header, and its page size: 1 when
 * it has one, 0 when it has none (or sizes SQLite would not take), -1 for no journal at all
 * (the magic missing). */
int orvelanth_journal_first_page(orvelanth_journal_read read, void *context, unsigned char *header,
                                 unsigned long *pageSize);

/* Room for the name a journal is set aside as, with its NUL. */
#define ORVELANTH_ASIDE_PATH_MAX 4200

/* Renames a foreign journal of path to PATH-journal.foreign, or .foreign-2 and on where that is
 * taken, so that no reader plays it back. 1 when it did, its new name in aside (of size bytes);
 * 0 when the journal is not foreign or cannot be renamed. */
int orvelanth_set_aside_foreign_journal(const char *path, char *aside, size_t size,
                                        const char **why);

#ifdef __cplusplus
}
#endif

#endif
