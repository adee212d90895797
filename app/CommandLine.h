// The desktop application's command line:
//   vennix [--com1 DEVICE] [--com2 DEVICE] [FILE.s2]
//   vennix --help | --version
// CVennixApp::InitInstance parses it after Qt has taken its own options out; main
// looks for --help and --version first, so they work without a display.
#pragma once

#include <string>
#include <vector>

struct CommandLineInfo {
    enum class Action { Run, Help, Version, Error };
    Action m_action = Action::Run;
    std::string m_fileName; // the S2 file to open at start; empty for none
    std::string m_error;    // with Action::Error: one line for the user
};

// Parses `args` (without the program name) and maps --com1/--com2 to their devices
// (an error ends start-up, so a half-applied line never runs). --help or --version
// anywhere before "--" win over everything else; a second file name or an unknown
// option is an error.
CommandLineInfo ParseCommandLine(std::vector<std::string> args);

// The --help text.
std::string UsageText();

// Answers --help (the usage on stdout) or --version (the About box's version line);
// false when `info` asks for neither.
bool PrintInfoRequest(const CommandLineInfo& info);
