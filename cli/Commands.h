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

// Exit codes of vennix-cli. `image` uses 0 and 1 (any failure); `flash` tells the
// failures apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;     // bad command line, wrong password
inline constexpr int kExitFile = 3;      // S2 file, tmp.bin or Recv.txt
inline constexpr int kExitPort = 4;      // the port could not be opened
inline constexpr int kExitHandshake = 5; // the unit did not acknowledge
inline constexpr int kExitTransfer = 6;  // time-out, feedback error, log failure
inline constexpr int kExitStopped = 7;   // the user stopped the flash (Ctrl+C)

// `image [--password TEXT] FILE.s2`: the File > Open sequence in the current directory.
int RunImageCommand(const std::vector<std::string>& args, std::ostream& out);
// `flash [--normal | --error] [--port COM1|COM2] [--baud 9600|2400|1200]
// [--password TEXT] [FILE.s2]`: the view's flash command on the real clock.
int RunFlashCommand(const std::vector<std::string>& args, std::ostream& out);
// `check [--json] [--password TEXT] FILE.s2`: the pre-flight report on an S2 file;
// 0 when nothing is suspicious, 1 when something is, 2 on bad usage.
int RunCheckCommand(const std::vector<std::string>& args, std::ostream& out);
// `ports [--json]`: the serial devices of this machine and what stands in the way of
// opening them; 0, or 2 on bad usage.
int RunPortsCommand(const std::vector<std::string>& args, std::ostream& out);
