// orvelanth-db build: the IEEE registry files in, the vendor database out.
#include "Build.h"
#include "Cli.h"
#include "Commands.h"

// Turns the arguments into BuildOptions and passes them to BuildVendorDatabase. Usage errors,
// among them a missing output or input, return before the build starts; a failed build returns
// through Failure, and the summary is printed only on success.
int BuildCommand(const std::vector<std::string> &args)
{
    BuildOptions options;
    std::vector<std::string> operands;
    // The null database path leaves --db to the callback, which does not know it, so it is
    // reported as an unknown option.
    int rc = ParseArguments("build", args, &operands, nullptr, [&](size_t *i) {
        std::string value;
        bool missing = false;
        if (TakeValue(args, i, "-o", "--output", &value, &missing)) {
            if (missing)
                return UsageError("build", "-o needs a file name");
            options.output = value;
            return 0;
        }
        if (TakeValue(args, i, nullptr, "--encoding", &value, &missing)) {
            if (missing || !ParseEncodingName(value, &options.encoding))
                return UsageError("build", "--encoding takes windows-1252 or utf-8");
            return 0;
        }
        if (args[*i] == "--allow-small") {
            options.allowSmall = true;
            return 0;
        }
        return -1;
    });
    if (rc != 0)
        return rc;
    if (options.output.empty())
        return UsageError("build", "no output file: give -o FILE");
    if (operands.empty())
        return UsageError("build", "no input files");
    options.inputs = operands;

    std::string summary, error;
    if (!BuildVendorDatabase(options, &summary, &error))
        return Failure("build", error);
    Out(summary);
    return EXIT_OK;
}
