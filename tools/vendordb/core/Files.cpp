// Files the tool reads and writes: portable, no Windows headers.
#include "Files.h"

#include "Platform.h"

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

// A build's new file is "NAME.tmp-" and 8 hex digits beside its target NAME, the name cut
// short where that would pass the 255 bytes a file name may have.
const char kTemporaryMark[] = ".tmp-";
enum { kTemporaryDigits = 8, kNameLimit = 255 };

std::string TemporaryStem(const std::filesystem::path &target)
{
    std::string name = target.filename().string();
    size_t room = kNameLimit - (sizeof kTemporaryMark - 1) - kTemporaryDigits;
    if (name.size() > room) {
        name.resize(room);
        // Not in the middle of a UTF-8 character: Windows names are UTF-16.
        while (!name.empty() && ((unsigned char)name.back() & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && (unsigned char)name.back() >= 0xC0)
            name.pop_back();
    }
    return name + kTemporaryMark;
}

bool IsLowerHex(const std::string &text, size_t from, size_t count)
{
    if (text.size() != from + count)
        return false;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A running writer writes its file all the time and takes seconds, so a file this old is no
// one's (and Windows does not delete a file that is open).
enum { kStaleMinutes = 15 };

} // namespace

void SweepStaleTemporaries(const std::filesystem::path &target)
{
    std::error_code ec;
    std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    std::string stem = TemporaryStem(target);
    auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, stem.size(), stem) != 0 ||
            !IsLowerHex(name, stem.size(), kTemporaryDigits))
            continue;
        std::error_code fileError;
        if (!std::filesystem::is_regular_file(it->symlink_status(fileError)) || fileError)
            continue;
        auto written = std::filesystem::last_write_time(it->path(), fileError);
        if (fileError || now - written < std::chrono::minutes(kStaleMinutes))
            continue;
        std::filesystem::remove(it->path(), fileError);
    }
}

std::filesystem::path TemporaryBeside(const std::filesystem::path &target)
{
    unsigned long long seed =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)ProcessId() << 32);
    std::string stem = TemporaryStem(target);
    for (unsigned attempt = 0;; ++attempt) {
        // A 64-bit mix (SplitMix64) of the time, the process and the attempt.
        unsigned long long z = seed + 0x9E3779B97F4A7C15ULL * (attempt + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        char digits[kTemporaryDigits + 1];
        std::snprintf(digits, sizeof digits, "%08x", (unsigned)(z & 0xFFFFFFFFu));
        std::filesystem::path candidate = target.parent_path() / (stem + digits);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return candidate;
    }
}

bool ReadWholeFile(const std::string &path, std::string *content, std::string *error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = path + ": is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary); // binary: CRLF reaches the parser on Windows too
    if (!in) {
        *error = path + ": cannot open it";
        return false;
    }
    content->clear();
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec)
        content->reserve((size_t)size);
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        content->append(piece, (size_t)in.gcount());
    if (in.bad()) {
        *error = path + ": cannot read it";
        return false;
    }
    return true;
}

std::string FileIdentity(const std::string &path)
{
    PathFacts facts = ExaminePath(path);
    if (!facts.identified)
        return "";
    return std::to_string(facts.volume) + ":" + std::to_string(facts.file);
}

namespace {

bool IsStandardOutput(const PathFacts &facts)
{
    PathFacts out = ExamineStandardStream(stdout);
    return facts.identified && out.identified && out.volume == facts.volume &&
           out.file == facts.file;
}

} // namespace

bool PrepareOutput(const std::string &path, const std::vector<std::string> &inputs,
                   OutputTarget *target, std::string *error)
{
    target->path = path;
    target->through = target->standardOutput = false;
    PathFacts output = ExaminePath(path);
    // A device is no input's copy: a terminal may be read and written at once.
    if (output.identified && output.kind != PathKind::Device) {
        for (const std::string &input : inputs) {
            bool standard = input == "-";
            PathFacts facts = standard ? ExamineStandardStream(stdin) : ExaminePath(input);
            if (facts.identified && facts.volume == output.volume && facts.file == output.file) {
                *error = path + ": is one of the inputs (" +
                         (standard ? std::string("standard input") : input) +
                         "); give another file";
                return false;
            }
        }
    }
    switch (output.kind) {
    case PathKind::Missing:
        if (output.link) {
            *error = path + ": is a symbolic link to nothing; give a file";
            return false;
        }
        return true;
    case PathKind::Regular:
        if (output.link && IsStandardOutput(output)) {
            // /dev/stdout or /proc/self/fd/1 with standard output redirected to a file: written
            // as standard output is, at its place in the file, never by opening the file anew
            // (which would cut what ">>" appends to).
            target->through = target->standardOutput = true;
            return true;
        }
        if (output.link) {
            *error = path + ": is a symbolic link; give the file it points to";
            return false;
        }
        return true;
    case PathKind::Device:
    case PathKind::Pipe:
        target->through = true;
        return true;
    case PathKind::Folder:
        *error = path + ": is a folder";
        return false;
    case PathKind::Other:
        break;
    }
    *error = path + ": is a socket or another file that takes no output; give a file";
    return false;
}

namespace {

// Writes content to a file opened for writing; false with why.
bool WriteFile(const std::filesystem::path &path, std::string_view content, std::string *why)
{
    errno = 0;
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        *why = std::string("cannot open it for writing") +
               (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    file.write(content.data(), (std::streamsize)content.size());
    file.close();
    if (!file) {
        *why = "cannot write it";
        return false;
    }
    return true;
}

} // namespace

bool WriteOutput(const OutputTarget &target, std::string_view content, std::string *error)
{
    std::string why;
    if (target.standardOutput) {
        errno = 0;
        if (std::fwrite(content.data(), 1, content.size(), stdout) == content.size() &&
            std::fflush(stdout) == 0)
            return true;
        *error = target.path + ": cannot write to standard output" +
                 (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    if (target.through) {
        if (WriteFile(target.path, content, &why))
            return true;
        *error = target.path + ": " + why;
        return false;
    }
    std::filesystem::path path(target.path);
    std::filesystem::path temporary = TemporaryBeside(path);
    std::error_code ec;
    if (!WriteFile(temporary, content, &why)) {
        std::filesystem::remove(temporary, ec);
        *error = target.path + ": " + why;
        return false;
    }
    // Replaces an existing file on Windows too, unlike std::rename.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        *error = target.path + ": cannot put it in place: " + ec.message();
        return false;
    }
    return true;
}
