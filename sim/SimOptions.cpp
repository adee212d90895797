/*
 * Turns the simulator's arguments into SimOptions and supplies the help text and the names and
 * wire bytes of the answer modes. One table, kAnswers, serves the --answer switch, AnswerBytes and
 * AnswerName alike. ParseSimCommandLine builds a map from each switch that takes a value to a
 * small function that checks the text and stores it into the options, then walks the arguments
 * once, stopping at the first error, help or version request. Both number parsers accept only the
 * whole text and only inside a given range.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

namespace {

// One answer mode with its command-line name and the bytes sent for it; the Split entry holds both
// parts as one string.
struct AnswerEntry {
    AnswerMode mode;
    const char* name;
    const char* bytes;
};

const AnswerEntry kAnswers[] = {
    {AnswerMode::Ack, "ack", "ACK"},
    {AnswerMode::AckCrLf, "ack-crlf", "ACK\r\n"},
    {AnswerMode::NakCr, "nak-cr", "NAK\r"},
    {AnswerMode::Nak, "nak", "NAK"},
    {AnswerMode::CrLfAck, "crlf-ack", "\r\nACK"},
    {AnswerMode::Silent, "silent", ""},
    {AnswerMode::Split, "split", "ACK"},
};

// Accepts only a whole decimal number inside [min, max]: from_chars takes no leading blank or plus
// sign, and p must reach the end. "2400" passes; "2400x" stops at x; "-5" parses but fails a
// minimum of 0; an empty text or a number too large for long sets ec. value is left untouched on
// failure.
bool ParseInt(const std::string& text, long min, long max, long& value) {
    long v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || v < min || v > max)
        return false;
    value = v;
    return true;
}

// A positive number of seconds up to 1e6; strtod allows fractions and exponents, so "0.25" and
// "1e-3" pass. The whole text must be consumed, so "2s" fails; "nan" fails !(v > 0), "inf" fails v
// > 1e6, and "0" or "-1" fail as not positive.
bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(v > 0) || v > 1e6)
        return false;
    value = v;
    return true;
}

} // namespace

// Split gives "ACK", both parts together; Silent gives the empty string, as does a mode not in the
// table.
std::string AnswerBytes(AnswerMode mode) {
    for (const AnswerEntry& a : kAnswers)
        if (a.mode == mode)
            return a.bytes;
    return {};
}

// E.g. AckCrLf gives "ack-crlf"; a value outside the table gives "?".
const char* AnswerName(AnswerMode mode) {
    for (const AnswerEntry& a : kAnswers)
        if (a.mode == mode)
            return a.name;
    return "?";
}

SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args) {
    SimCommandLine cl;
    SimOptions& o = cl.options;

    // Each switch that takes a value: how to store it; false when the value is bad,
    // with `expects` saying what was wanted.
    struct ValueSwitch {
        const char* expects;
        std::function<bool(const std::string&)> store;
    };
    // Builds a store for an integer field of any type: the target type comes from the captured
    // reference, so o.baud stays long and o.splitPauseMs int, and the range is checked in long
    // before the cast, so only values inside [min, max] are narrowed.
    auto intInto = [](auto& target, long min, long max) {
        return [&target, min, max](const std::string& v) {
            long n = 0;
            if (!ParseInt(v, min, max, n))
                return false;
            target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            return true;
        };
    };
    // Each occurrence adds one packet number; a set keeps a repeated number once, so
    // --corrupt-echo 3 given twice still means packet 3 only.
    auto addTo = [](std::set<int>& target) {
        return [&target](const std::string& v) {
            long n = 0;
            if (!ParseInt(v, 1, 1000000, n))
                return false;
            target.insert(static_cast<int>(n));
            return true;
        };
    };
    // Stores the text even when empty but reports the empty text as bad, so "--link=" ends with an
    // error.
    auto pathInto = [](std::string& target) {
        return [&target](const std::string& v) {
            target = v;
            return !v.empty();
        };
    };
    // Looked up by the exact switch name, without abbreviations; the ranges given here bound what
    // each switch can store, e.g. a parsed --baud is at least 50.
    const std::map<std::string, ValueSwitch> valueSwitches = {
        {"--link", {"a path", pathInto(o.linkPath)}},
        {"--memory-out", {"a file name", pathInto(o.memoryOutPath)}},
        {"--report", {"a file name", pathInto(o.reportPath)}},
        {"--baud", {"a rate from 50 to 4000000", intInto(o.baud, 50, 4000000)}},
        {"--answer",
         {"one of ack, ack-crlf, nak-cr, nak, crlf-ack, silent, split",
          [&o](const std::string& v) {
              for (const AnswerEntry& a : kAnswers)
                  if (v == a.name) {
                      o.answer = a.mode;
                      return true;
                  }
              return false;
          }}},
        {"--split-pause", {"milliseconds from 0 to 60000", intInto(o.splitPauseMs, 0, 60000)}},
        {"--answer-delay", {"milliseconds from 0 to 600000", intInto(o.answerDelayMs, 0, 600000)}},
        {"--corrupt-echo", {"a packet number from 1", addTo(o.corruptEchoOnce)}},
        {"--corrupt-echo-always", {"a packet number from 1", addTo(o.corruptEchoAlways)}},
        {"--stop-echo", {"a packet number from 1", intInto(o.stopEchoFrom, 1, 1000000)}},
        {"--extra-echo", {"a byte count from 0 to 4096", intInto(o.extraEcho, 0, 4096)}},
        {"--drop-line", {"a packet number from 1", intInto(o.dropLineAt, 1, 1000000)}},
        {"--drop-line-after-echo",
         {"a packet number from 1", intInto(o.dropLineAfterEcho, 1, 1000000)}},
        {"--timeout",
         {"seconds above 0 (fractions allowed)",
          [&o](const std::string& v) {
              double s = 0;
              if (!ParseSeconds(v, s))
                  return false;
              o.timeoutSeconds = s;
              return true;
          }}},
    };

    // One pass over the arguments; a later occurrence of a single-value switch overwrites the
    // earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first '=' only for arguments starting with "--": "--baud=2400" gives name
        // "--baud" and value "2400", "--link=a=b" gives value "a=b", while "-h" stays whole.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Help and version return at once, so arguments after them, good or bad, are not examined.
        if (name == "--help" || name == "-h") {
            cl.help = true;
            return cl;
        }
        if (name == "--version") {
            cl.version = true;
            return cl;
        }
        // These two flags take no value; only the glued form can give them one, since the next
        // argument is never taken for them.
        if (name == "--no-pace" || name == "--junk-after-vector") {
            if (value) {
                cl.error = name + " takes no value";
                return cl;
            }
            if (name == "--no-pace")
                o.pace = false;
            else
                o.junkAfterVector = true;
            continue;
        }
        const auto it = valueSwitches.find(name);
        if (it == valueSwitches.end()) {
            cl.error = "unknown option '" + args[i] + "'";
            return cl;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                cl.error = name + " needs " + it->second.expects;
                return cl;
            }
            // The next argument is taken whatever it looks like: "--link --baud" makes "--baud"
            // the link path.
            value = args[++i];
        }
        if (!it->second.store(*value)) {
            // Example: "--baud 12" gives "--baud needs a rate from 50 to 4000000, not '12'".
            cl.error = name + " needs " + it->second.expects + ", not '" + *value + "'";
            return cl;
        }
    }
    return cl;
}

// One raw string literal, so the quotes and backslashes in the examples print as written.
std::string SimHelpText() {
    return R"(Usage: vennix-unit-sim [options]

Simulates the UPS controller's loader on a pseudo-terminal, for end-to-end tests,
demonstrations and training. It prints the path of the terminal's slave side on the
first line of stdout (point Vennix at it, e.g. --com1 PATH) and keeps the line open
until it stops. The unit waits for the entry command "KX64\r" (other bytes before it
are ignored), answers it, then takes packets (2-byte packet length, address bits
23-16, 16-bit address, 16-bit data length N, N data bytes; big-endian), checks the
263-byte vector page packet that opens every data phase byte for byte, echoes the N
data bytes of every packet, and stops at the end packet 00 05 45 4F 46. Every packet
is written into a 24-bit memory, later packets over earlier ones (a packet with more
than 512 data bytes is neither stored nor echoed). A new "KX64\r" at a packet
boundary is a new handshake and opens a new data phase.

Line:
  --link PATH            also make PATH a symbolic link to the slave side; removed at
                         exit. An existing symbolic link there is replaced; any other
                         file there is an error.
  --baud RATE            line rate the unit's output is paced at, 8N1, 10 bits a byte
                         (default 9600: about 1.04 ms a byte). The rate the host sets on
                         the line is only reported (in the handshake lines).
  --no-pace              send answers and echoes as fast as the terminal takes them.

Answer to the entry command:
  --answer MODE          ack       "ACK" (default)
                         ack-crlf  "ACK\r\n"
                         nak-cr    "NAK\r"
                         nak       "NAK" with nothing after it
                         crlf-ack  "\r\nACK"
                         silent    nothing
                         split     "AC", a pause (--split-pause), then "K"
                         After ack, ack-crlf, crlf-ack and split the unit is in its
                         loader and takes packets; after nak, nak-cr and silent it
                         ignores everything but another entry command.
  --split-pause MS       the pause inside the split answer (default 1500).
  --answer-delay MS      wait this long before answering (default 0).

Faults (K counts the image packets of a data phase from 1; the vector page packet is
not counted; a retransmitted packet keeps its number; a new handshake restarts the
count):
  --corrupt-echo K       corrupt the echo of packet K once (one byte inverted); the
                         retransmission is echoed correctly. May be repeated.
  --corrupt-echo-always K
                         corrupt every echo of packet K. May be repeated.
  --stop-echo K          echo nothing from packet K on.
  --extra-echo N         send N extra bytes (0xEE) after every echo.
  --junk-after-vector    answer the vector page packet with 32 junk bytes instead of
                         its echo.
  --drop-line K          take the unit off the line when packet K arrives: the pty is
                         closed (the host sees a hang-up) and the simulator stops.
  --drop-line-after-echo K
                         echo packet K, then, once the host has read the echo, take
                         the unit off the line as --drop-line does.

Ending and outputs:
  --timeout SECONDS      stop after this long without the end packet (default: wait
                         until the end packet or a signal).
  --memory-out FILE      at exit, write the unit's memory as S-records: an S0 header,
                         S2 records of at most 32 data bytes covering only the written
                         bytes, and an S8 line.
  --report FILE          write the report to FILE instead of stderr.
  --help                 show this text.
  --version              show the version.

The simulator stops after the end packet, at the time-out, on --drop-line, or on
SIGTERM, SIGINT or SIGHUP, and writes its outputs in every case.

Exit status:
  0  the end packet arrived (protocol violations, if any, are in the report)
  1  --timeout passed without the end packet
  2  bad command line
  3  stopped by SIGTERM, SIGINT or SIGHUP
  4  the line was dropped by --drop-line or --drop-line-after-echo
  5  the pty, the link or an output file could not be made or written

Report: plain text. Two lines name the slave's path and the settings; then one event
a line, each stamped with the seconds since start:
  [    1.234] handshake 1: entry command at 2400 baud; answered "ACK"; loader entered
  [    2.101] vector page: address 00FF00, 256 data bytes, as expected; echoed 256 bytes
  [    2.802] packet 1: address 008000, 512 data bytes; echoed 512 bytes
  [    3.503] packet 1: retransmission 1 (its echo was corrupted); echoed 512 bytes
  [    9.000] end packet
Lines begin with handshake, vector page, packet K, end packet, host (the host opened
or closed the line), noise (bytes ignored outside the loader), fault (a fault switch
acted), "VIOLATION:" (a bad vector page packet, a data length above 512, a packet
length that is not N + 7, garbage between packets, a packet past 0xFFFFFF, an
incomplete packet at exit), stopped by (a signal), time-out, summary, memory and
exit (the exit status and its reason).
)";
}
