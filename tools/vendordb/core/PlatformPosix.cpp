// The platform layer on Linux and other POSIX systems.
#include "Platform.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

unsigned long long ProcessId()
{
    return (unsigned long long)getpid();
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return (unsigned)CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (unsigned)online : 1;
}

void UseLargePipe(std::FILE *stream)
{
#ifdef F_SETPIPE_SZ
    struct stat facts;
    int fd = fileno(stream);
    if (fstat(fd, &facts) == 0 && S_ISFIFO(facts.st_mode))
        fcntl(fd, F_SETPIPE_SZ, 1 << 20); // refused beyond pipe-max-size: the pipe stays as it is
#else
    (void)stream;
#endif
}

bool IsTerminal(std::FILE *stream)
{
    return isatty(fileno(stream)) != 0;
}

void UseBinaryMode(std::FILE *)
{}

std::string ArgumentAsUtf8(const std::string &arg)
{
    return arg;
}

unsigned AnsiCodePage()
{
    return 0;
}

void UseUtf8Console()
{}

bool AloneOnConsole()
{
    return false; // a terminal's window is not the program's own
}

void WaitForKey()
{
    std::fgetc(stdin);
}

std::string EnvironmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

const char kUserDataFolderWords[] = "$XDG_DATA_HOME/orvelanth (~/.local/share/orvelanth)";
const char kInstalledDataFolderWords[] =
    "PREFIX/share/orvelanth (../share/orvelanth from the tool)";

std::string UserDataFolder()
{
    // As the XDG Base Directory rules have it: a relative XDG_DATA_HOME counts as unset.
    std::string data = EnvironmentValue("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = EnvironmentValue("HOME");
        if (home.empty())
            return "";
        data = home + "/.local/share";
    }
    return data + "/orvelanth";
}

std::string InstalledDataFolder()
{
#ifdef ORVELANTH_INSTALLED_DATA
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || (size_t)length >= path.size())
        return "";
    std::string executable(path.data(), (size_t)length);
    size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return "";
    // The executable's path has its links resolved: "bin/.." is the prefix.
    return std::filesystem::path(executable.substr(0, slash + 1) + ORVELANTH_INSTALLED_DATA)
        .lexically_normal()
        .string();
#else
    return "";
#endif
}

namespace {

PathFacts FactsOf(const struct stat &status, bool link)
{
    PathFacts facts;
    facts.link = link;
    if (S_ISREG(status.st_mode))
        facts.kind = PathKind::Regular;
    else if (S_ISDIR(status.st_mode))
        facts.kind = PathKind::Folder;
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        facts.kind = PathKind::Device;
    else if (S_ISFIFO(status.st_mode))
        facts.kind = PathKind::Pipe;
    else
        facts.kind = PathKind::Other;
    facts.identified = true;
    facts.volume = (unsigned long long)status.st_dev;
    facts.file = (unsigned long long)status.st_ino;
    return facts;
}

} // namespace

PathFacts ExaminePath(const std::string &path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return PathFacts();
    bool link = S_ISLNK(status.st_mode);
    if (link && stat(path.c_str(), &status) != 0) {
        PathFacts dangling;
        dangling.link = true;
        return dangling;
    }
    return FactsOf(status, link);
}

PathFacts ExamineStandardStream(std::FILE *stream)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return PathFacts();
    return FactsOf(status, false);
}

bool SyncFile(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// glibc's allocator, which mallopt and malloc_trim tune: not under AddressSanitizer or
// ThreadSanitizer, whose allocators glibc's arenas know nothing of.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define GLIBC_ALLOCATOR 1
#endif

void KeepFreedMemory()
{
#ifdef GLIBC_ALLOCATOR
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // glibc's largest: blocks of a few MiB come and go
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void ReturnFreedMemory()
{
#ifdef GLIBC_ALLOCATOR
    malloc_trim(0);
#endif
}
