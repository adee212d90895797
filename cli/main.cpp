// vennix-cli: the system's commands without a window, for scripts, the sample run
// and work with the simulated unit or a real one. Every message the system shows
// is printed on stderr as "Vennix: <text>".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/SavedSettings.h"
#include "platform/MessageBox.h"
#include "serial/PortDevices.h"

namespace {
const CliCommand kCommands[] = {
    {"image", "[--password TEXT] FILE.s2",
     "convert an S2 file into tmp.txt and tmp.bin in the current directory",
     "  --password TEXT   end protection mode first (the records in 0xF9E1..0xFDFE are kept)\n",
     RunImageCommand},
    {"flash",
     "[--normal | --error] [--port COM1|COM2] [--baud 9600|2400|1200]\n"
     "        [--password TEXT] [FILE.s2]",
     "flash the unit on the selected port with tmp.bin of the current directory;\n"
     "      with FILE.s2, first convert it as the image command does",
     "  --normal          \"Flash on normal\" (default): a second handshake run if the\n"
     "                    first gets no exact \"ACK\"\n"
     "  --error           \"Flash on error\": one handshake run\n"
     "  --port COM1|COM2  the port (default COM1)\n"
     "  --baud RATE       handshake rate 9600, 2400 or 1200 (default 2400); the data\n"
     "                    always goes at 9600\n"
     "  --password TEXT   end protection mode before converting FILE.s2\n"
     "  Ctrl+C            during the transfer: STOP (answered OK); during the\n"
     "                    handshake: end the command\n",
     RunFlashCommand},
};

void PrintUsage(std::FILE* to) {
    std::fputs("Usage: vennix-cli [--com1 DEVICE] [--com2 DEVICE] COMMAND [OPTIONS] [ARGS]\n"
               "   or: vennix-cli --help | --version\n\n"
               "options of every command:\n",
               to);
    std::fputs(kPortOptionsHelp, to);
    std::fputs("\ncommands:\n", to);
    for (const CliCommand& c : kCommands) {
        std::fprintf(to, "  %s %s\n      %s\n", c.m_name, c.m_synopsis, c.m_description);
        if (c.m_options[0])
            std::fprintf(to, "    options:\n%s", c.m_options);
    }
    std::fputs("\nexit status:\n"
               "  0  success (flash: only after \"Transmittance completed!\")\n"
               "  1  image: any failure (a wrong --password included)\n"
               "  2  bad command line; flash: a wrong --password\n"
               "  3  flash: a file failure (the S2 file, tmp.bin, Recv.txt)\n"
               "  4  flash: the port could not be opened\n"
               "  5  flash: the handshake failed (no exact \"ACK\")\n"
               "  6  flash: the transfer failed (time-out, feedback error, log failure)\n"
               "  7  flash: stopped by the user\n",
               to);
}
} // namespace

int main(int argc, char** argv) {
    StderrPrompter prompter(IDCANCEL);
    ScopedPrompter installed(prompter);

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!ParsePortOptions(args, error)) {
        std::fprintf(stderr, "vennix-cli: %s\n", error.c_str());
        return kExitUsage;
    }
    MapPortsFrom(
        [](const std::string& name) {
            const char* value = std::getenv(name.c_str());
            return std::string(value ? value : "");
        },
        SavedPortDevice);
    if (args.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::puts("vennix-cli " PROJECT_VERSION);
        return kExitOk;
    }
    for (const CliCommand& c : kCommands) {
        if (name == c.m_name)
            return c.m_run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout);
    }
    std::fprintf(stderr, "vennix-cli: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
