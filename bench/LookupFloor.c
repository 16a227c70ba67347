/* The floor under lookup's speed: what any program that reads the input and writes as many bytes
 * as lookup's answer must spend, and nothing else. It reads standard input to its end in 1 MiB
 * reads, and writes BYTES bytes in 1 MiB writes, each write once as much input has been read as
 * lookup would have read by then (so that through pipes both ends move as they do for lookup).
 * Pipes get 1 MiB buffers, as lookup's have.
 * Usage: lookup_floor INPUT_BYTES OUTPUT_BYTES < INPUT > OUTPUT */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kChunk = 1 << 20 };
static char g_in[kChunk], g_out[kChunk];

static int WriteAll(const char *data, size_t size)
{
    while (size > 0) {
        ssize_t put = write(1, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return 0;
        data += put;
        size -= (size_t)put;
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: lookup_floor INPUT_BYTES OUTPUT_BYTES < INPUT > OUTPUT\n");
        return 2;
    }
    unsigned long long inputBytes = strtoull(argv[1], NULL, 10);
    unsigned long long outputBytes = strtoull(argv[2], NULL, 10), written = 0, taken = 0;
    fcntl(0, F_SETPIPE_SZ, kChunk);
    fcntl(1, F_SETPIPE_SZ, kChunk);
    memset(g_out, 'x', sizeof g_out);
    for (;;) {
        ssize_t got = read(0, g_in, sizeof g_in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            perror("lookup_floor: standard input");
            return 1;
        }
        taken += (unsigned long long)got;
        /* The output due for the input read so far, all of it at the end. */
        unsigned long long due =
            got == 0 || inputBytes == 0 || taken >= inputBytes
                ? outputBytes
                : outputBytes / inputBytes * taken + outputBytes % inputBytes * taken / inputBytes;
        while (written < due) {
            size_t size = due - written < kChunk ? (size_t)(due - written) : kChunk;
            if (!WriteAll(g_out, size)) {
                perror("lookup_floor: standard output");
                return 1;
            }
            written += size;
        }
        if (got == 0)
            return 0;
    }
}
