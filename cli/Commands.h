// The subcommands of vennix-cli. main() picks one by its name and hands it the
// arguments that follow; each returns the process exit code below. Messages the
// system shows go through AfxMessageBox (stderr on the command line); summaries for
// the user go to `out`, help to stdout, usage errors to stderr.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct CliCommand {
    const char* m_name;
    const char* m_synopsis;    // the arguments, for the usage text
    const char* m_description; // a few lines for the usage text
    const char* m_options;     // option lines for the usage text (may be empty)
    int (*m_run)(const std::vector<std::string>& args, std::ostream& out);
};

// Exit codes of vennix-cli. `image` uses 0, 1 (any other failure), 2 and 8; `flash`
// tells the failures apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;     // bad command line; flash: wrong password
inline constexpr int kExitFile = 3;      // S2 file, tmp.bin or Recv.txt; nothing was sent
inline constexpr int kExitPort = 4;      // the port could not be opened
inline constexpr int kExitHandshake = 5; // the unit did not acknowledge
inline constexpr int kExitTransfer = 6;  // time-out, feedback error, log or end packet failure
inline constexpr int kExitStopped = 7;   // the user stopped the flash (Ctrl+C)
inline constexpr int kExitBusy = 8;      // another Vennix is using this directory

// `image [--password TEXT] FILE.s2`: the File > Open sequence in the current directory.
int RunImageCommand(const std::vector<std::string>& args, std::ostream& out);
// `flash [--normal | --error] [--port PORT] [--baud RATE] [[--password TEXT] FILE.s2]`:
// the view's flash command on the real clock.
int RunFlashCommand(const std::vector<std::string>& args, std::ostream& out);

// --dir DIR: makes DIR (created when missing) the directory of tmp.txt, tmp.bin,
// Recv.txt and their lock, for a command whose S2 file is `file` ("" for none; a
// relative path keeps meaning the file it named before). Returns "" or what is wrong.
std::string EnterWorkDirectory(const std::string& dir, std::string& file);

// Prints the help of command `name` (usage, description, options, exit status).
void PrintCommandHelp(const std::string& name, std::ostream& to);
// Tells the user what is wrong with the command line of `name` and where the help
// is, on stderr; returns kExitUsage.
int UsageError(const std::string& name, const std::string& what);
// `check [--json] [--password TEXT] FILE.s2`: the pre-flight report on an S2 file;
// 0 when nothing is suspicious, 1 when something is, 2 on bad usage.
int RunCheckCommand(const std::vector<std::string>& args, std::ostream& out);
// `ports [--json]`: the serial devices of this machine and what stands in the way of
// opening them; 0, or 2 on bad usage.
int RunPortsCommand(const std::vector<std::string>& args, std::ostream& out);
