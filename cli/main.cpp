// vennix-cli: the system's commands without a window, for scripts, the sample run
// and work with the simulated unit or a real one. Every message the system shows
// is printed on stderr as "Vennix: <text>".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/SavedSettings.h"
#include "platform/MessageBox.h"
#include "serial/PortDevices.h"

namespace {
// Option texts start in the 19th column, as the port options do.
const CliCommand kCommands[] = {
    {"image", "[--dir DIR] [--password TEXT] FILE.s2",
     "convert an S2 file into tmp.txt and tmp.bin in the current directory",
     "  --dir DIR       write tmp.txt and tmp.bin in DIR (made when missing)\n"
     "                  instead of the current directory\n"
     "  --password TEXT end protection mode first: the records in 0xF9E1..0xFDFE\n"
     "                  are kept\n",
     RunImageCommand},
    {"flash",
     "[--normal | --error] [--port PORT] [--baud RATE] [--dir DIR]\n"
     "        [[--password TEXT] FILE.s2]",
     "flash the unit on the selected port with tmp.bin of the current directory;\n"
     "with FILE.s2, first convert it as the image command does",
     "  --normal        \"Flash on normal\" (default): a second handshake run if the\n"
     "                  first gets no exact \"ACK\"\n"
     "  --error         \"Flash on error\": one handshake run\n"
     "  --port PORT     COM1 or COM2 (default COM1)\n"
     "  --baud RATE     handshake rate 9600, 2400 or 1200 (default 2400); the data\n"
     "                  always goes at 9600\n"
     "  --dir DIR       use tmp.txt, tmp.bin and Recv.txt of DIR (made when missing)\n"
     "                  instead of the current directory: one DIR per unit when\n"
     "                  several are flashed at once\n"
     "  --password TEXT end protection mode before converting FILE.s2\n"
     "  Ctrl+C          during the transfer: STOP (answered OK), however often it\n"
     "                  is pressed; during the handshake: end the command\n",
     RunFlashCommand},
    {"check", "[--json] [--password TEXT] FILE.s2",
     "pre-flight report on an S2 file; writes nothing. Exit status 0 when nothing\n"
     "is suspicious, 1 when something is (or the file cannot be read), 2 on bad\n"
     "usage",
     "  --json          the report as JSON\n"
     "  --password TEXT report with protection mode ended\n",
     RunCheckCommand},
    {"ports", "[--json]",
     "the serial devices of this machine: by-id name, driver, USB ids, who may\n"
     "open them, who holds them, and which is COM1/COM2 (--com1/--com2 apply)",
     "  --json          the list as JSON\n", RunPortsCommand},
};

// Appended after each command's own options in its help text, never in the general usage.
const char* const kHelpOptionHelp = "  --help          show this text\n";

// The same table ends both the general usage and every command's help.
const char* const kExitStatusHelp =
    "exit status:\n"
    "  0  success (flash: only after \"Transmittance completed!\")\n"
    "  1  image: any other failure (a wrong --password included)\n"
    "  2  bad command line; flash: a wrong --password\n"
    "  3  flash: nothing was sent: the S2 file failed, or tmp.bin is missing, empty,\n"
    "     unreadable or malformed, or Recv.txt cannot be made\n"
    "  4  flash: the port could not be opened\n"
    "  5  flash: the handshake failed (no exact \"ACK\"); no packet was sent\n"
    "  6  flash: the transfer failed (time-out, feedback error, log failure, the end\n"
    "     packet not sent whole, the last packet not echoed)\n"
    "  7  flash: stopped by the user\n"
    "  8  another Vennix is using this directory; nothing was changed\n";

const char* const kGlobalUsage =
    "Usage: vennix-cli [--com1 DEVICE] [--com2 DEVICE] COMMAND [OPTIONS] [ARGS]\n"
    "   or: vennix-cli [COMMAND] --help\n"
    "   or: vennix-cli --version\n";

void PrintUsage(std::ostream& to) {
    to << kGlobalUsage << "\noptions of every command:\n" << kPortOptionsHelp << "\ncommands:\n";
    for (const CliCommand& c : kCommands) {
        to << "  " << c.m_name << " " << c.m_synopsis << "\n";
        const std::string d = c.m_description;
        // Prints the description line by line, each indented six spaces. Because start may equal
        // d.size(), the last piece prints even without a trailing newline: "a\nb" gives two lines,
        // since find returns npos and min clamps it to the size.
        for (std::size_t start = 0; start <= d.size();) {
            const std::size_t end = std::min(d.find('\n', start), d.size());
            to << "      " << d.substr(start, end - start) << "\n";
            start = end + 1;
        }
    }
    to << "\n" << kExitStatusHelp;
}
} // namespace

// A name that matches no command prints nothing.
void PrintCommandHelp(const std::string& name, std::ostream& to) {
    for (const CliCommand& c : kCommands) {
        if (name != c.m_name)
            continue;
        // The synopsis' second line is indented for the list of commands.
        std::string prefix = "Usage: vennix-cli ";
        prefix.append(c.m_name).append(" ");
        std::string synopsis = c.m_synopsis;
        // A second synopsis line starts with a newline and eight spaces for the command list.
        // Those eight spaces are swapped for the prefix's width: "Usage: vennix-cli flash " is 24
        // characters, so the continuation lines up under the first option.
        if (const auto at = synopsis.find("\n        "); at != std::string::npos)
            synopsis.replace(at + 1, 8, std::string(prefix.size(), ' '));
        to << prefix << synopsis << "\n\n"
           << c.m_description << "\n\noptions:\n"
           << kPortOptionsHelp << c.m_options << kHelpOptionHelp << "\n"
           << kExitStatusHelp;
    }
}

std::string EnterWorkDirectory(const std::string& dir, std::string& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!file.empty())
        file = fs::absolute(file, error).string();
    // The directory is created when missing and entered only if that succeeded. An empty return
    // means success; otherwise the message names DIR and the system error.
    fs::create_directories(dir, error);
    if (!error)
        fs::current_path(dir, error);
    return error ? "cannot work in --dir " + dir + ": " + error.message() : std::string();
}

// Returns kExitUsage so that callers can return its result directly.
int UsageError(const std::string& name, const std::string& what) {
    std::cerr << "vennix-cli " << name << ": " << what << "\n"
              << "Try 'vennix-cli " << name << " --help'.\n";
    return kExitUsage;
}

int main(int argc, char** argv) {
    // Built with IDCANCEL for the whole run. The flash command sets up its own ScopedPrompter with
    // a ConsoleDisplay built with IDOK.
    StderrPrompter prompter(IDCANCEL);
    ScopedPrompter installed(prompter);

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // Runs before the command name is read, which is why --com1/--com2 come before COMMAND in
    // kGlobalUsage.
    if (!ParsePortOptions(args, error)) {
        std::cerr << "vennix-cli: " << error << "\n";
        return kExitUsage;
    }
    // The lambda turns an unset environment variable into "", the same empty answer
    // SavedPortDevice gives for an unsaved key.
    MapPortsFrom(
        [](const std::string& name) {
            const char* value = std::getenv(name.c_str());
            return std::string(value ? value : "");
        },
        SavedPortDevice);
    // With no arguments at all, usage goes to stderr with the usage status. An explicit help
    // request instead goes to stdout with status 0.
    if (args.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return kExitOk;
    }
    if (name == "--version") {
        // Relies on PROJECT_VERSION being a string literal, joined to the prefix at compile time.
        std::puts("vennix-cli " PROJECT_VERSION);
        return kExitOk;
    }
    for (const CliCommand& c : kCommands) {
        // The command gets the arguments after its name and writes its normal output to stdout.
        if (name == c.m_name)
            return c.m_run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout);
    }
    // An unknown name is reported and followed by the full usage, both on stderr.
    std::cerr << "vennix-cli: unknown command '" << name << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
