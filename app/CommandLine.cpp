/*
 * Turns the argument list into a CommandLineInfo in three steps. A help or version request is
 * looked for first and cuts everything else short. The port options then go to ParsePortOptions,
 * and every argument the loop sees after that must be the single file name; "--" ends option
 * checks. PrintInfoRequest prints the text for the help and version cases.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "app/AboutDlg.h"

#include "serial/PortDevices.h"

namespace {

// True when any of `names` appears before the first "--"; arguments after it are operands, so
// `vennix -- --help` treats "--help" as a file name instead of printing usage.
bool Requests(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::any_of(args.begin(), end, [&](const std::string& arg) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return arg == n; });
    });
}

CommandLineInfo Error(std::string text) {
    CommandLineInfo info;
    info.m_action = CommandLineInfo::Action::Error;
    info.m_error = std::move(text);
    return info;
}

} // namespace

CommandLineInfo ParseCommandLine(std::vector<std::string> args) {
    CommandLineInfo info;
    if (Requests(args, {"--help", "-h"})) {
        info.m_action = CommandLineInfo::Action::Help;
        return info;
    }
    if (Requests(args, {"--version"})) {
        info.m_action = CommandLineInfo::Action::Version;
        return info;
    }
    std::string error;
    if (!ParsePortOptions(args, error))
        return Error(error);
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and is taken as a file name; any longer argument starting with '-'
        // before "--" is rejected here.
        if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return Error("unknown option '" + arg + "'");
        }
        // A second operand is an error naming both, e.g. `a.s2 b.s2` gives "only one file can be
        // opened: 'a.s2' and 'b.s2'".
        if (!info.m_fileName.empty()) {
            return Error("only one file can be opened: '" + info.m_fileName + "' and '" + arg +
                         "'");
        }
        info.m_fileName = arg;
    }
    return info;
}

// The port options' help text is spliced in between the fixed lines.
std::string UsageText() {
    return std::string("Usage: vennix [--com1 DEVICE] [--com2 DEVICE] [FILE.s2]\n"
                       "   or: vennix --help | --version\n\n"
                       "Opens the flash tool's window; with FILE.s2, opens that file first as\n"
                       "File > Open does (start-up ends with status 1 when the open fails).\n\n"
                       "options:\n") +
           kPortOptionsHelp +
           "  --help          show this text\n"
           "  --version       show the version line\n"
           "\nQt's own options (-platform, -style...) are accepted as well.\n";
}

// Help wins when both flags are given, because ParseCommandLine checks it first; Run and Error
// return false and print nothing.
bool PrintInfoRequest(const CommandLineInfo& info) {
    if (info.m_action == CommandLineInfo::Action::Help)
        std::fputs(UsageText().c_str(), stdout);
    else if (info.m_action == CommandLineInfo::Action::Version)
        std::printf("%s\n", kVersionLine);
    else
        return false;
    return true;
}
