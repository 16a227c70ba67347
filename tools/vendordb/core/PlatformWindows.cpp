// The platform layer on Windows.
#include "Platform.h"

#include "Encoding.h"

#include <windows.h>

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

UINT g_savedConsoleCodePage;

std::string Utf8FromWide(const wchar_t *wide)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return "";
    std::string text((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
    text.resize((size_t)size - 1);
    return text;
}

void RestoreConsoleCodePage()
{
    SetConsoleOutputCP(g_savedConsoleCodePage);
}

} // namespace

unsigned long long ProcessId()
{
    return (unsigned long long)_getpid();
}

unsigned UsableProcessors()
{
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++count;
    return count > 0 ? count : 1;
}

void UseLargePipe(std::FILE *)
{}

void KeepFreedMemory()
{}

bool IsTerminal(std::FILE *stream)
{
    // A console only: _isatty holds for every character device (NUL, a serial port), and Wine
    // gives it for redirected files too.
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}

void UseBinaryMode(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

std::string ArgumentAsUtf8(const std::string &arg)
{
    // Text that already is valid UTF-8 (a UTF-8 console) is left as it is.
    if (!IsAscii(arg) && ValidUtf8(arg) != arg)
        return StoredToUtf8(arg, SystemEncoding());
    return arg;
}

unsigned AnsiCodePage()
{
    return GetACP();
}

void UseUtf8Console()
{
    g_savedConsoleCodePage = GetConsoleOutputCP(); // 0 when there is no console
    if (g_savedConsoleCodePage != 0 && g_savedConsoleCodePage != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}

bool AloneOnConsole()
{
    // A command prompt and its programs share the console; 0 is no console at all.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForKey()
{
    if (!IsTerminal(stdin)) {
        std::fgetc(stdin);
        return;
    }
    // Only a key pressed from now on counts.
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    int key = _getch();
    if (key == 0 || key == 0xE0)
        _getch(); // the second half of a function or arrow key
}

namespace {

PathFacts FactsOf(HANDLE file)
{
    PathFacts facts;
    DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION information;
    if (type == FILE_TYPE_CHAR) {
        facts.kind = PathKind::Device;
    } else if (type == FILE_TYPE_PIPE) {
        facts.kind = PathKind::Pipe;
    } else if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information)) {
        facts.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                         ? PathKind::Folder
                         : PathKind::Regular;
        facts.identified = true;
        facts.volume = information.dwVolumeSerialNumber;
        facts.file =
            ((unsigned long long)information.nFileIndexHigh << 32) | information.nFileIndexLow;
    } else {
        facts.kind = PathKind::Other;
    }
    return facts;
}

} // namespace

std::string EnvironmentValue(const char *name)
{
    std::wstring wideName(name, name + std::strlen(name)); // the names are ASCII
    const wchar_t *value = _wgetenv(wideName.c_str());
    return value != nullptr ? Utf8FromWide(value) : "";
}

const char kUserDataFolderWords[] = "the folder of orvelanth-db.exe";
const char kInstalledDataFolderWords[] = "";

std::string UserDataFolder()
{
    // The executable's own folder: the release package keeps db.db3 beside orvelanth-db.exe.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), (DWORD)path.size());
        if (length == 0)
            return "";
        if (length < path.size())
            break;
        path.resize(path.size() * 2); // cut short: a longer path
    }
    std::string executable = Utf8FromWide(path.data());
    size_t slash = executable.find_last_of("\\/");
    return slash != std::string::npos ? executable.substr(0, slash + 1) : ""; // with its "\\"
}

std::string InstalledDataFolder()
{
    return "";
}

PathFacts ExaminePath(const std::string &path)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (size <= 0)
        return PathFacts();
    std::wstring wide((size_t)size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], size);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // No access asked: a file another program holds open is looked at too. Folders open only
    // with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file = CreateFileW(wide.c_str(), 0, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            // A device that opens only for an access (CON): an output opens it so anyway.
            file =
                CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    PathFacts facts;
    if (file != INVALID_HANDLE_VALUE) {
        facts = FactsOf(file);
        CloseHandle(file);
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
        facts.kind =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::Regular;
    }
    facts.link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return facts;
}

PathFacts ExamineStandardStream(std::FILE *stream)
{
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(stream));
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return PathFacts();
    return FactsOf(handle);
}

bool SyncFile(const std::string &path)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (size <= 0)
        return false;
    std::wstring wide((size_t)size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], size);
    // Shared as SQLite shares its files: it has this one open for writing.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return ok;
}

void ReturnFreedMemory()
{
    // The process heap gives large freed blocks back by itself.
}
