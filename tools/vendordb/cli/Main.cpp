// orvelanth-db: builds the vendor database from the IEEE registry files, and searches it; the
// command line and the Windows console.
#include "Cli.h"
#include "Commands.h"
#include "Platform.h"
#include "Version.h"

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

const ToolCommand kToolCommands[] = {
    {"build", "make the database from the IEEE registry files", BuildHelp, BuildCommand},
    {"update", "bring the database up to date from the IEEE site or a folder", UpdateHelp,
     UpdateCommand},
    {"search", "run the program's search: a MAC prefix and part of a name", SearchHelp,
     SearchCommand},
    {"lookup", "tell the owner of whole addresses, or mark them in any text", LookupHelp,
     LookupCommand},
    {"export", "write the database for Wireshark, nmap, or as CSV or JSON", ExportHelp,
     ExportCommand},
    {"info", "show what a database holds and where it came from", InfoHelp, InfoCommand},
    {nullptr, nullptr, nullptr, nullptr},
};

const ToolCommand *FindCommand(const std::string &name)
{
    for (const ToolCommand *command = kToolCommands; command->name != nullptr; ++command) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

namespace {

std::string ToolHelp()
{
    std::string text = "Usage: orvelanth-db COMMAND [OPTION]... [ARGUMENT]...\n"
                       "  or:  orvelanth-db help COMMAND\n" +
                       HelpLines("Builds the vendor database of Orvelanth Viewer from the IEEE "
                                 "registry files, updates it, and searches, looks up, exports "
                                 "and describes it.",
                                 0) +
                       "\n"
                       "Commands:\n";
    const size_t kColumn = 12; // where the commands' summaries start
    for (const ToolCommand *command = kToolCommands; command->name != nullptr; ++command)
        text += HelpOption("  " + std::string(command->name), kColumn, command->summary);
    text += HelpOption("  help", kColumn, "show the help of a command (as COMMAND --help does)") +
            "\n"
            "Options:\n" +
            HelpOption("  -h, --help", 17, "show this help and exit") +
            HelpOption("      --version", 17, "show the version and exit") + "\n" +
            HelpLines("The commands that read the database take --db FILE; - reads it from "
                      "standard input. " +
                          DatabaseOrderHelp() +
                          " Where a command reads a file or a list of addresses, - stands for "
                          "standard input. Output is UTF-8.",
                      0) +
            "\n" +
            HelpLines("Exit status: 0 on success, 1 on a failure (including output that could "
                      "not be written), 2 on a usage error.",
                      0);
    return text;
}

int HelpCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        Out(ToolHelp());
        return EXIT_OK;
    }
    if (args.size() > 1)
        return UsageError("help", "unexpected argument '" + args[1] + "'");
    if (IsHelp(args[0]) || args[0] == "help") {
        Out(ToolHelp());
        return EXIT_OK;
    }
    const ToolCommand *command = FindCommand(args[0]);
    if (command == nullptr)
        return UsageError("help", "unknown command '" + args[0] + "'");
    Out(command->help());
    return EXIT_OK;
}

// Started from Explorer, the tool's console closes as it ends: before the help, what to do
// instead, and the window stays until a key is pressed. Only without arguments: a shortcut or a
// scheduled task with a command must not wait for anyone.
std::string DoubleClickedText()
{
    return HelpLines("orvelanth-db is a command-line tool: it runs in a command prompt, not "
                     "by a double-click. To bring " +
                         std::string(kDefaultDatabase) +
                         " in this folder up to date, double-click \"" ORVELANTH_UPDATE_SCRIPT
                         "\" beside it instead. For the other commands open a command prompt in "
                         "this folder (type cmd in Explorer's address bar and press Enter) and "
                         "run, for instance, orvelanth-db info",
                     0) +
           "\n";
}

int Run(const std::vector<std::string> &args)
{
    if (args.empty()) {
        bool alone = AloneOnConsole();
        std::string help = ToolHelp();
        if (alone) {
            // A double-click's window shows 25 lines: the note and the commands stay in view, and
            // the rest of the help is a command away.
            size_t options = help.find("\nOptions:");
            if (options != std::string::npos)
                help = help.substr(0, options + 1) + "'orvelanth-db help' shows the rest.\n";
            help = DoubleClickedText() + help;
        }
        std::fputs(help.c_str(), stderr);
        if (alone) {
            std::fputs("\nPress a key to close this window.\n", stderr);
            std::fflush(stderr);
            WaitForKey();
        }
        return EXIT_USAGE;
    }
    const std::string &name = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (IsHelp(name) || name == "help")
        return HelpCommand(rest);
    if (name == "--version") {
        Out(std::string("orvelanth-db ") + ToolVersion() + "\n");
        return EXIT_OK;
    }
    if (const ToolCommand *command = FindCommand(name))
        return command->run(rest);
    if (!name.empty() && name[0] == '-')
        return UsageError("", "unknown option '" + name + "'");
    return UsageError("", "unknown command '" + name + "'");
}

// Overwrites the user and password of each --from address in argv, once they are copied: what
// the process's arguments show (ps, /proc/PID/cmdline) holds stars in their place, as curl does
// it. Linux shows the bytes of argv; Windows keeps a copy of the command line of its own, which
// this does not reach.
void HideCredentials(int argc, char **argv)
{
    for (int k = 1; k < argc; ++k) {
        char *value = nullptr;
        if (std::strcmp(argv[k], "--from") == 0 && k + 1 < argc)
            value = argv[k + 1];
        else if (std::strncmp(argv[k], "--from=", 7) == 0)
            value = argv[k] + 7;
        char *start = value != nullptr ? std::strstr(value, "://") : nullptr;
        if (start == nullptr)
            continue;
        start += 3;
        size_t end = std::strcspn(start, "/?#");
        char *at = nullptr;
        for (size_t i = 0; i < end; ++i)
            at = start[i] == '@' ? start + i : at;
        for (char *c = start; at != nullptr && c < at; ++c)
            *c = '*';
    }
}

} // namespace

int main(int argc, char **argv)
{
    UseUtf8Console(); // the tool writes UTF-8
    // The bytes as they are: a Windows text stream writes every LF as CRLF (a CSV line would end
    // CR CR LF) and reads CRLF as LF (annotate would change the lines it copies).
    UseBinaryMode(stdin);
    UseBinaryMode(stdout);
    UseBinaryMode(stderr);
    int status;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        HideCredentials(argc, argv);
        status = Run(args);
    } catch (const std::bad_alloc &) {
        // No string is made for it: there may be no memory for one.
        std::fputs("orvelanth-db: not enough memory\n", stderr);
        return EXIT_FAILED;
    } catch (const std::exception &e) {
        return Failure("", e.what()); // an OutputError too: the output is cut short
    }
    // What is still buffered may fail to go out too, as on a full disk: that is a failure.
    std::string why;
    if (!FinishOutput(&why))
        return Failure("", why);
    return status;
}
