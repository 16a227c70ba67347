/* The check of ForeignJournal.h. It reads SQLite's rollback journal as its file format has it:
 * a header (magic, record count, nonce, original size, sector size, page size) padded to a
 * sector, then records of a page number, the page's old content and a checksum; a journal
 * synced in parts has a header before each part, at a sector's start. */
#include "ForeignJournal.h"

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <wchar.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#define FILE_PATH_MAX 4096

static const unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

#ifdef _WIN32
/* A UTF-8 path as Windows takes it, in UTF-16; 0 where it does not fit. */
static int Wide(const char *path, wchar_t *wide)
{
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, FILE_PATH_MAX) != 0;
}
#endif

/* The file at a UTF-8 path. */
static FILE *OpenForReading(const char *path)
{
#ifdef _WIN32
    wchar_t wide[FILE_PATH_MAX];
    return Wide(path, wide) ? _wfopen(wide, L"rb") : NULL;
#else
    return fopen(path, "rb");
#endif
}

/* SQLite's lock bytes: a writer holds the pending or the reserved one while its journal is
 * live, and then the journal is no hot one for anyone to judge. */
#define PENDING_LOCK_BYTE 0x40000000L

/* The first 100 bytes of the database at path into header; 1 when they came and no writer holds
 * its lock. The descriptor is closed again at once, which on POSIX also ends any lock of this
 * process on the file: the check comes before a connection of this process opens it. */
static int ReadIdleHeader(const char *path, unsigned char *header)
{
    int ok = 0;
#ifdef _WIN32
    wchar_t wide[FILE_PATH_MAX];
    HANDLE file;
    DWORD got = 0;
    OVERLAPPED at;
    if (!Wide(path, wide))
        return 0;
    file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    memset(&at, 0, sizeof at);
    at.Offset = (DWORD)PENDING_LOCK_BYTE;
    /* The pending and reserved bytes taken for a moment: refused while a writer has them. */
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0, &at)) {
        UnlockFileEx(file, 0, 2, 0, &at);
        ok = ReadFile(file, header, 100, &got, NULL) && got == 100;
    }
    CloseHandle(file);
#else
    struct flock lock;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = PENDING_LOCK_BYTE;
    lock.l_len = 2;
    if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK)
        ok = pread(fd, header, 100, 0) == 100;
    close(fd);
#endif
    return ok;
}

/* PATH-journal into journal (FILE_PATH_MAX bytes); 0 where it does not fit. */
static int JournalPath(const char *path, char *journal)
{
    int length = snprintf(journal, FILE_PATH_MAX, "%s-journal", path);
    return length > 0 && length < FILE_PATH_MAX;
}

static const char kDatabaseMagic[16] = "SQLite format 3"; /* and its NUL */

static int Exists(const char *path)
{
#ifdef _WIN32
    wchar_t wide[FILE_PATH_MAX];
    /* A name that does not fit is taken, as far as a caller looking for a free name is concerned.
     */
    return !Wide(path, wide) || GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path, F_OK) == 0;
#endif
}

static int Rename(const char *from, const char *to)
{
#ifdef _WIN32
    wchar_t wideFrom[FILE_PATH_MAX], wideTo[FILE_PATH_MAX];
    /* Never over a file that is there. */
    return Wide(from, wideFrom) && Wide(to, wideTo) && MoveFileW(wideFrom, wideTo) != 0;
#else
    return link(from, to) == 0 && unlink(from) == 0; /* the same */
#endif
}

static unsigned long Big32(const unsigned char *bytes)
{
    return ((unsigned long)bytes[0] << 24) | ((unsigned long)bytes[1] << 16) |
           ((unsigned long)bytes[2] << 8) | (unsigned long)bytes[3];
}

/* Reads size bytes at offset of a FILE; 1 when all of them came. */
static int ReadFromFile(void *file, long offset, unsigned char *bytes, size_t size)
{
    return fseek((FILE *)file, offset, SEEK_SET) == 0 &&
           fread(bytes, 1, size, (FILE *)file) == size;
}

static int IsPowerOfTwo(unsigned long value, unsigned long least, unsigned long most)
{
    return value >= least && value <= most && (value & (value - 1)) == 0;
}

int orvelanth_journal_first_page(orvelanth_journal_read read, void *context, unsigned char *header,
                                 unsigned long *pageSize)
{
    unsigned char head[28];
    unsigned long sectorSize;
    long at = 0;
    if (!read(context, 0, head, sizeof head) || memcmp(head, kJournalMagic, 8) != 0)
        return -1;
    sectorSize = Big32(head + 20);
    *pageSize = Big32(head + 24);
    if (!IsPowerOfTwo(sectorSize, 32, 65536) || !IsPowerOfTwo(*pageSize, 512, 65536))
        return 0; /* SQLite's to judge */
    for (;;) {
        unsigned long records = Big32(head + 8), k;
        long record = at + (long)sectorSize;
        /* 0 and all ones: the part runs to the file's end (a journal not yet synced). */
        int toEnd = records == 0 || records == 0xffffffffUL;
        for (k = 0; toEnd || k < records; ++k) {
            unsigned char number[4];
            if (record > 0x7fff0000L || !read(context, record, number, 4))
                return 0;
            if (Big32(number) == 1)
                return read(context, record + 4, header, 100);
            record += (long)*pageSize + 8;
        }
        if (toEnd)
            return 0;
        /* The next part's header starts at the next sector. */
        at = (record + (long)sectorSize - 1) / (long)sectorSize * (long)sectorSize;
        if (!read(context, at, head, sizeof head) || memcmp(head, kJournalMagic, 8) != 0)
            return 0;
    }
}

int orvelanth_journal_kind_of(orvelanth_journal_read read, void *context,
                              const unsigned char *current, const char **why)
{
    unsigned char saved[100];
    unsigned long pageSize = 0, filePageSize, savedCounter, fileCounter;
    int found = orvelanth_journal_first_page(read, context, saved, &pageSize);
    if (why != NULL)
        *why = "";
    if (found < 0)
        return ORVELANTH_JOURNAL_NONE;
    /* Only two real headers are compared: a record still being written may hold zeros. */
    if (found == 0 || current == NULL || memcmp(saved, kDatabaseMagic, 16) != 0 ||
        memcmp(current, kDatabaseMagic, 16) != 0)
        return ORVELANTH_JOURNAL_OWN;
    filePageSize = ((unsigned long)current[16] << 8) | current[17];
    if (filePageSize == 1)
        filePageSize = 65536;
    if (filePageSize != pageSize) {
        if (why != NULL)
            *why = "its pages are of another size than the file's";
        return ORVELANTH_JOURNAL_FOREIGN;
    }
    if (Big32(saved + 60) != Big32(current + 60)) {
        if (why != NULL)
            *why = "it was written for another file (another stamp in the header)";
        return ORVELANTH_JOURNAL_FOREIGN;
    }
    savedCounter = Big32(saved + 24);
    fileCounter = Big32(current + 24);
    if (fileCounter != savedCounter && fileCounter != ((savedCounter + 1) & 0xffffffffUL)) {
        if (why != NULL)
            *why = "the file has been written since (its change counter moved on)";
        return ORVELANTH_JOURNAL_FOREIGN;
    }
    return ORVELANTH_JOURNAL_OWN;
}

int orvelanth_journal_kind(const char *path, const char **why)
{
    char journalPath[FILE_PATH_MAX];
    unsigned char current[100];
    int kind;
    FILE *journal;
    if (why != NULL)
        *why = "";
    if (!JournalPath(path, journalPath))
        return ORVELANTH_JOURNAL_OWN;
    journal = OpenForReading(journalPath);
    if (journal == NULL)
        return ORVELANTH_JOURNAL_NONE;
    /* A live writer's journal is its own: only one that no writer holds is judged. */
    kind = ReadIdleHeader(path, current)
               ? orvelanth_journal_kind_of(ReadFromFile, journal, current, why)
               : ORVELANTH_JOURNAL_OWN;
    fclose(journal);
    return kind;
}

int orvelanth_set_aside_foreign_journal(const char *path, char *aside, size_t size,
                                        const char **why)
{
    char journalPath[FILE_PATH_MAX];
    int n;
    if (orvelanth_journal_kind(path, why) != ORVELANTH_JOURNAL_FOREIGN ||
        !JournalPath(path, journalPath))
        return 0;
    for (n = 1; n < 1000; ++n) {
        int length = n == 1 ? snprintf(aside, size, "%s.foreign", journalPath)
                            : snprintf(aside, size, "%s.foreign-%d", journalPath, n);
        if (length <= 0 || (size_t)length >= size)
            return 0;
        if (!Exists(aside))
            return Rename(journalPath, aside);
    }
    return 0;
}
