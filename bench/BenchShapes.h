// The search shapes every benchmark measures, so that their figures compare.
#pragma once

struct BenchShape {
    const char *label;
    const char *mac;
    const char *name;
};

const BenchShape kBenchShapes[] = {
    {"prefix 001A2B", "001A2B", ""},
    {"name \"net\"", "", "net"},
    {"both empty", "", ""},
    {"no match", "", "zzqqxxnomatch"},
};
