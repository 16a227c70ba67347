// Dates and times as the metadata records them: portable, no Windows headers.
#include "Time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// The file's modification time. C++17 has no conversion from the file clock, so it is carried
// over by the distance from now on both clocks.
std::chrono::system_clock::time_point FileModified(const std::string &path, bool *ok)
{
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path, ec);
    *ok = !ec;
    auto now = std::filesystem::file_time_type::clock::now();
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(written - now);
}

} // namespace

std::string UtcText(long long secondsSinceEpoch)
{
    std::time_t t = (std::time_t)secondsSinceEpoch;
    // Not gmtime, whose one result the threads that fetch files side by side would share.
    std::tm utc;
#ifdef _WIN32
    if (gmtime_s(&utc, &t) != 0)
        return "";
#else
    if (gmtime_r(&t, &utc) == nullptr)
        return "";
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string FileModifiedText(const std::string &path)
{
    bool ok = false;
    auto when = FileModified(path, &ok);
    return ok ? UtcText((long long)std::chrono::system_clock::to_time_t(when)) : "";
}

long long DaysFromCivil(long long year, unsigned month, unsigned day)
{
    // Howard Hinnant's days_from_civil.
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    unsigned yoe = (unsigned)(year - era * 400);
    unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

long long DaysSince(const std::string &date)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
        m < 1 || m > 12 || d < 1 || d > 31)
        return -1;
    long long today = (long long)std::time(nullptr) / 86400;
    long long days = today - DaysFromCivil(y, (unsigned)m, (unsigned)d);
    return days < 0 ? 0 : days;
}
