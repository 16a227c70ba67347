// Benchmark of the name cleaner on names far longer than any registered: the cost per byte of
// each shape at 25, 50, 100 and 200 KB, against the cost per byte of the real names in the same
// run. Linear time keeps each ratio flat as the name grows.
// Usage: name_bench NAMES_FILE (one registered name a line)
#include "VendorName.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Median seconds of runs of work.
template <typename Work> double Median(int runs, Work work)
{
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string Repeat(const std::string &piece, size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += piece;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: name_bench NAMES_FILE\n");
        return 2;
    }
    std::vector<std::string> names;
    std::ifstream in(argv[1]);
    size_t bytes = 0;
    for (std::string line; std::getline(in, line);) {
        bytes += line.size();
        names.push_back(line);
    }
    if (names.empty())
        return 1;
    size_t sink = 0;
    double real = Median(5, [&] {
        for (const std::string &name : names)
            sink += CleanVendorName(name).size();
    });
    double perByte = real / (double)bytes;
    std::printf("real names\t%zu names, %zu bytes\t%.1f ns a byte\n", names.size(), bytes,
                perByte * 1e9);

    const struct {
        const char *shape;
        std::string head, piece, tail;
    } shapes[] = {
        {"glued Ltd.", "Acme ", "Ltd.", "Dongguan"}, {"nested ()", "Acme ", "(", ")) Ltd"},
        {"( ) pairs", "Acme", " ( )", " Inc"},       {"Ltd words", "Acme", " Ltd", ""},
        {"and words", "Acme Ltd", " and", " GmbH"},
    };
    std::printf("shape\tbytes\tns a byte\tratio to real names\n");
    for (const auto &s : shapes) {
        for (size_t size : {25000, 50000, 100000, 200000}) {
            std::string name = s.head + Repeat(s.piece, size);
            if (std::string(s.shape) == "nested ()")
                name = s.head + std::string(size / 2, '(') + std::string(size / 2, ')') + " Ltd";
            else
                name += s.tail;
            double t = Median(5, [&] { sink += CleanVendorName(name).size(); });
            double each = t / (double)name.size();
            std::printf("%s\t%zu\t%.1f\t%.1f\n", s.shape, name.size(), each * 1e9, each / perByte);
        }
    }
    return sink == 0; // the results are used
}
