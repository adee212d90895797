// vennix-cli: the system's commands without a window, for scripts, the sample run
// and testing with the simulated unit. Every message the system shows is printed
// on stderr as "Vennix: <text>"; a question is answered with Cancel.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/MessageBox.h"

namespace {
const CliCommand kCommands[] = {
    {"image", "[--password TEXT] FILE.s2",
     "convert an S2 file into tmp.txt and tmp.bin in the current directory",
     "  --password TEXT   end protection mode first (the records in 0xF9E1..0xFDFE are kept)\n",
     RunImageCommand},
};

void PrintUsage(std::FILE* to) {
    std::fputs("usage: vennix-cli COMMAND [OPTIONS] [ARGS]\n       vennix-cli --help\n\n"
               "commands:\n",
               to);
    for (const CliCommand& c : kCommands) {
        std::fprintf(to, "  %s %s\n      %s\n", c.m_name, c.m_synopsis, c.m_description);
        if (c.m_options[0])
            std::fprintf(to, "    options:\n  %s", c.m_options);
    }
    std::fputs("\nExit status: 0 on success, 1 on failure.\n", to);
}
} // namespace

int main(int argc, char** argv) {
    StderrPrompter prompter(IDCANCEL);
    ScopedPrompter installed(prompter);

    if (argc < 2) {
        PrintUsage(stderr);
        return 1;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    for (const CliCommand& c : kCommands) {
        if (name == c.m_name) {
            const std::vector<std::string> args(argv + 2, argv + argc);
            return c.m_run(args, std::cout);
        }
    }
    std::fprintf(stderr, "vennix-cli: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return 1;
}
