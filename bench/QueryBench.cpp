// Times the vendor query alone on a database file: the median of repeated runs per search shape.
// Usage: query_bench DB [REPEATS]   prints "shape<TAB>rows<TAB>median microseconds" lines
#include "BenchShapes.h"
#include "VendorQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

static void CountRow(void *context, int, const char *const *)
{
    ++*static_cast<int *>(context);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: query_bench DB [REPEATS]\n");
        return 2;
    }
    int repeats = argc >= 3 ? std::atoi(argv[2]) : 21;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "query_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    for (const BenchShape &shape : kBenchShapes) {
        std::vector<double> times;
        int rows = 0;
        for (int i = 0; i < repeats; ++i) {
            rows = 0;
            auto start = std::chrono::steady_clock::now();
            RunVendorQuery(db, shape.mac, shape.name, CountRow, &rows);
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s\t%d\t%.0f\n", shape.label, rows, times[times.size() / 2]);
    }
    sqlite3_close(db);
    return 0;
}
