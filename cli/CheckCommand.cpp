// `vennix-cli check`: the pre-flight report on an S2 file, as text or JSON. It
// writes no file; the exit status says whether anything looks wrong.
#include <cstdio>
#include <map>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "flash/FlashTime.h"
#include "image/ProtectFilter.h"
#include "image/S2Check.h"
#include "protection/ProtectionMode.h"

namespace {

// The handshake rate the flash command uses unless told otherwise.
constexpr int kDefaultHandshakeBaud = 2400;

// Runs the `check` subcommand: it reads the arguments, and if a password is given it tries
// EndProtection first. It then builds the S2CheckReport with CheckS2File and estimates the flash
// time from the report's data lengths. The result is printed by PrintText or PrintJson, both
// reading the same report and estimate, and the exit status comes from the report's Suspicious().
// The helpers above the printers turn numbers into text for them; Hex pads to `digits` upper-case
// hex digits after "0x", so Hex(0x3F, 4) gives "0x003F".
std::string Hex(long long value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, value);
    return text;
}

// One decimal and the unit, for the text report: 12.34 becomes "12.3 s".
std::string Seconds(double s) {
    char text[24];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// Three decimals and no unit, so that the JSON values stay numbers.
std::string Number(double s) {
    char text[24];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

void PrintText(const std::string& path, const S2CheckReport& r, const FlashTimeEstimate& t,
               std::ostream& out) {
    out << "file:          " << path << "\n";
    // A stop line of 0 prints "reading stopped at <reason>" with no line number.
    out << "lines read:    " << r.m_linesRead << ", reading stopped "
        << (r.m_stopLine ? "at line " + std::to_string(r.m_stopLine) + ": " : "at ")
        << r.m_stopReason << "\n";
    out << "records read:  " << r.m_recordsRead << "\n";
    out << "protection:    "
        << (r.m_protection ? "on, records that begin in " + Hex(kProtectWindowFirst, 4) + "-" +
                                 Hex(kProtectWindowLast, 4) + " are left out"
                           : std::string("off"))
        << "\n";
    out << "banks:        ";
    for (const S2Bank& b : r.m_banks)
        out << " " << Hex(b.m_addrHigh, 2) << " (" << b.m_records << " records, " << b.m_bytes
            << " bytes)";
    out << (r.m_banks.empty() ? " none\n" : "\n");
    // Without a built image there are no packets or data lengths to describe, so the size and time
    // lines are replaced by one line.
    if (r.m_built) {
        out << "image:         " << r.m_packets.size() << " packets, " << r.m_imageBytes
            << " bytes in tmp.bin: " << r.m_dataBytes << " data bytes, " << r.m_fillBytes
            << " fill bytes 0xFF\n";
        // The count on the line is the image packets plus two, the vector page packet and the end
        // packet; the JSON "packetsOnTheLine" uses the same size + 2.
        out << "on the line:   the vector page packet, " << r.m_packets.size()
            << " packets, the end packet\n";
        out << "flash time:    about " << Seconds(t.Total()) << " on a " << kDataPhaseBaud
            << "-baud line (handshake " << Seconds(t.m_handshakeSeconds) << ", timer ticks "
            << Seconds(t.m_tickSeconds) << ", writes " << Seconds(t.m_lineSeconds) << ");\n"
            << "               " << Seconds(t.WithoutWrites())
            << " with the simulated unit, where writes take no time\n";
    } else {
        out << "image:         none: opening the file fails\n";
    }

    // Every finding is counted in m_totals, so notes are the total minus the suspicious ones:
    // totals of 5 with 2 suspicious print "2 suspicious, 3 notes".
    std::size_t total = 0;
    for (const auto& [kind, n] : r.m_totals)
        total += n;
    if (total == 0) {
        out << "findings:      none\n";
    } else {
        out << "findings:      " << r.m_suspicious << " suspicious, " << total - r.m_suspicious
            << " notes\n";
        for (const S2Finding& f : r.m_findings)
            out << "  " << (f.m_line ? "line " + std::to_string(f.m_line) : std::string("file"))
                << ": " << KindName(f.m_kind) << (f.m_suspicious ? "" : " (note)") << ": "
                << f.m_text << "\n";
        // This `total` shadows the sum above; each kind whose count passes kMaxListed gets a line
        // with the remainder, e.g. kMaxListed + 3 prints "... and 3 more of".
        for (const auto& [kind, total] : r.m_totals)
            if (total > S2CheckReport::kMaxListed)
                out << "  ... and " << total - S2CheckReport::kMaxListed << " more of "
                    << KindName(kind) << "\n";
    }
    out << (r.Suspicious() ? "verdict:       suspicious\n" : "verdict:       nothing suspicious\n");
}

void PrintJson(const std::string& path, const S2CheckReport& r, const FlashTimeEstimate& t,
               std::ostream& out) {
    out << "{\n  \"file\": " << JsonQuote(path) << ",\n";
    out << "  \"linesRead\": " << r.m_linesRead << ",\n";
    out << "  \"recordsRead\": " << r.m_recordsRead << ",\n";
    // Unlike the text, JSON always has the stop line (0 when none) and also gives the count of
    // ignored lines.
    out << "  \"stop\": {\"line\": " << r.m_stopLine
        << ", \"reason\": " << JsonQuote(r.m_stopReason)
        << ", \"ignoredLines\": " << r.m_ignoredLines << "},\n";
    out << "  \"protection\": " << (r.m_protection ? "true" : "false") << ",\n";
    // The window bounds go out as plain decimal numbers, where the text shows them in hex.
    out << "  \"window\": {\"first\": " << kProtectWindowFirst
        << ", \"last\": " << kProtectWindowLast << "},\n";
    out << "  \"banks\": [";
    for (std::size_t i = 0; i < r.m_banks.size(); ++i)
        out << (i ? ", " : "") << "{\"addrHigh\": " << r.m_banks[i].m_addrHigh
            << ", \"records\": " << r.m_banks[i].m_records
            << ", \"bytes\": " << r.m_banks[i].m_bytes << "}";
    out << "],\n";
    out << "  \"image\": {\"built\": " << (r.m_built ? "true" : "false")
        << ", \"bytes\": " << r.m_imageBytes << ", \"dataBytes\": " << r.m_dataBytes
        << ", \"fillBytes\": " << r.m_fillBytes
        << ", \"packetsOnTheLine\": " << (r.m_built ? r.m_packets.size() + 2 : 0)
        << ", \"packets\": [";
    for (std::size_t i = 0; i < r.m_packets.size(); ++i)
        out << (i ? ", " : "") << "{\"addrHigh\": " << r.m_packets[i].m_addrHigh
            << ", \"address\": " << r.m_packets[i].m_address
            << ", \"length\": " << r.m_packets[i].m_length << "}";
    out << "]},\n";
    // The whole "flashSeconds" key is left out when no image was built, so readers must allow it
    // to be missing.
    if (r.m_built)
        out << "  \"flashSeconds\": {\"total\": " << Number(t.Total())
            << ", \"handshake\": " << Number(t.m_handshakeSeconds)
            << ", \"ticks\": " << Number(t.m_tickSeconds)
            << ", \"writes\": " << Number(t.m_lineSeconds)
            << ", \"withoutWrites\": " << Number(t.WithoutWrites()) << "},\n";
    out << "  \"findings\": [";
    for (std::size_t i = 0; i < r.m_findings.size(); ++i) {
        const S2Finding& f = r.m_findings[i];
        // A comma goes before every finding but the first, and each sits on its own line; an empty
        // list closes as "[]" with no line break.
        out << (i ? "," : "") << "\n    {\"line\": " << f.m_line
            << ", \"kind\": " << JsonQuote(KindName(f.m_kind))
            << ", \"suspicious\": " << (f.m_suspicious ? "true" : "false")
            << ", \"text\": " << JsonQuote(f.m_text) << "}";
    }
    out << (r.m_findings.empty() ? "],\n" : "\n  ],\n");
    out << "  \"totals\": {";
    bool first = true;
    for (const auto& [kind, total] : r.m_totals) {
        out << (first ? "" : ", ") << JsonQuote(KindName(kind)) << ": " << total;
        first = false;
    }
    // "suspicious" is the last key, so it carries no trailing comma.
    out << "},\n  \"suspicious\": " << (r.Suspicious() ? "true" : "false") << "\n}\n";
}

} // namespace

int RunCheckCommand(const std::vector<std::string>& args, std::ostream& out) {
    std::string path;
    bool json = false;
    const std::string* password = nullptr;
    // A lone "-" is not an option and is taken as the FILE; an empty argument is refused as an
    // unknown option.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            PrintCommandHelp("check", out);
            return kExitOk;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--password") {
            if (i + 1 >= args.size())
                return UsageError("check", "--password needs a value");
            // The pointer aims into `args`, which outlives its use below.
            password = &args[++i];
        } else if (a.empty() || (a[0] == '-' && a != "-")) {
            return UsageError("check", "unknown option '" + a + "'");
        } else if (!path.empty()) {
            return UsageError("check", "one FILE.s2 only, not '" + path + "' and '" + a + "'");
        } else {
            path = a;
        }
    }
    if (path.empty())
        return UsageError("check", "no FILE.s2 given");
    int protectionOn = 1;
    // When EndProtection fails the command stops with kExitUsage before the file is read.
    if (password && !EndProtection(*password, protectionOn))
        return kExitUsage;

    const S2CheckReport report = CheckS2File(path);
    // An unreadable file gives exit 1 with the reason on stderr and no report at all.
    if (!report.m_openError.empty()) {
        std::fprintf(stderr, "vennix-cli check: cannot read %s: %s\n", path.c_str(),
                     report.m_openError.c_str());
        return kExitFailure;
    }
    // The handshake rate is fixed here at the flash command's default; `check` has no option to
    // change it.
    const FlashTimeEstimate time = EstimateFlashTime(report.DataLengths(), kDefaultHandshakeBaud);
    if (json)
        PrintJson(path, report, time, out);
    else
        PrintText(path, report, time, out);
    // A suspicious file exits 1 even though its report was printed in full.
    return report.Suspicious() ? kExitFailure : kExitOk;
}
