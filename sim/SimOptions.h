// The simulated unit's settings: how it answers the entry command, how fast it
// echoes, and the faults it can be told to show. Parsed from the command line of
// vennix-unit-sim; tests build them directly.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

// Exit status of vennix-unit-sim.
enum class SimExit {
    EndPacket = 0,   // the end packet arrived (violations, if any, are in the report)
    TimedOut = 1,    // --timeout passed without the end packet
    Usage = 2,       // bad command line
    Signal = 3,      // SIGTERM, SIGINT or SIGHUP
    LineDropped = 4, // --drop-line took the unit off the line
    Failure = 5,     // the pty or an output file could not be made or written
};

// What the unit sends back to the entry command.
enum class AnswerMode {
    Ack,     // "ACK"
    AckCrLf, // "ACK\r\n"
    NakCr,   // "NAK\r"
    Nak,     // "NAK"
    CrLfAck, // "\r\nACK"
    Silent,  // nothing
    Split,   // "AC", a pause, then "K"
};

struct SimOptions {
    std::string linkPath;      // empty: no symlink
    std::string memoryOutPath; // empty: memory not saved
    std::string reportPath;    // empty: report on stderr
    long baud = 9600;          // line rate the unit's output is paced at (8N1)
    bool pace = true;          // false: send as fast as the pty takes it
    AnswerMode answer = AnswerMode::Ack;
    int splitPauseMs = 1500; // the pause inside AnswerMode::Split
    int answerDelayMs = 0;   // quiet time before any answer
    // Faults; packet numbers count image packets from 1 within a data phase, the
    // vector page packet excluded; a retransmission keeps its packet's number.
    std::set<int> corruptEchoOnce;   // corrupt the first echo of these packets
    std::set<int> corruptEchoAlways; // corrupt every echo of these packets
    int stopEchoFrom = 0;            // 0: never stop echoing
    int extraEcho = 0;               // bytes sent after every echo
    bool junkAfterVector = false;    // answer the vector page packet with junk
    int dropLineAt = 0;              // 0: never drop the line
    int dropLineAfterEcho = 0;       // 0: never; else drop it once this packet's echo is read
    std::optional<double> timeoutSeconds;
};

// The result of reading the command line: options, a request for help or the version,
// or an error text to print (without the program name) followed by a hint to use --help.
struct SimCommandLine {
    SimOptions options;
    bool help = false;
    bool version = false;
    std::string error;
};

// Reads the arguments after the program name; "--opt value" and "--opt=value" both work.
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args);

// The text that --help prints: every switch, the packet numbering, the exit codes
// and the report's format.
std::string SimHelpText();

// The wire bytes of an answer mode (the split answer's two parts together) and its
// command-line name.
std::string AnswerBytes(AnswerMode mode);
const char* AnswerName(AnswerMode mode);
