// The subcommands of vennix-cli. main() picks one by its name and hands it the
// arguments that follow; each returns the process exit code (0 success, 1 failure).
// Messages the system shows go through AfxMessageBox (stderr on the command line);
// summaries for the user go to `out`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct CliCommand {
    const char* m_name;
    const char* m_synopsis;    // the arguments, for the usage text
    const char* m_description; // one line for the usage text
    const char* m_options;     // option lines for the usage text (may be empty)
    int (*m_run)(const std::vector<std::string>& args, std::ostream& out);
};

// `image [--password TEXT] FILE.s2`: the File > Open sequence in the current directory.
int RunImageCommand(const std::vector<std::string>& args, std::ostream& out);
