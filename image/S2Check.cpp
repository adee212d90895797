/*
 * Reads an S2 file line by line with the document's own parser, stops at the first line that
 * parser rejects, and collects findings into an `S2CheckReport`. `Checker` checks each accepted
 * line as it arrives: hex digits, count, checksum and protection window. It also keeps each full
 * S2 record's address range and per-bank totals. Once every line is read, it sorts the ranges to
 * find overlaps and repeats. `BuildImage` then hands the records to a local `CVennixDoc`, runs its
 * protection removal and block building under a recording prompter, and reads the packet list back
 * from the blocks. Findings are finally ordered by line, with file-wide ones last.
 */
#include "image/S2Check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string_view>

#include "image/HexToByte.h"
#include "image/ImageBlock.h"
#include "image/ProtectFilter.h"
#include "image/VennixDoc.h"
#include "platform/MessageBox.h"

namespace {

// Writes into a 256-byte buffer, and `snprintf` cuts anything longer, so every message here must
// fit that size.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Takes the messages the document's steps would show, so the check shows none.
class MessageRecorder : public Prompter {
  public:
    // Answers every prompt with `IDOK`, so the build goes on as if confirmed, and keeps the text
    // for a Structure finding.
    int Show(const std::string& text, unsigned) override {
        m_texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> m_texts;
};

// Why the reader stops at `line`, a line ParseS2Line did not accept.
std::string StopReason(std::string_view line) {
    if (line.empty())
        return "a blank line";
    if (line.starts_with("S8"))
        return "the S8 end record";
    // Any other `S` followed by a digit names its type, for example an S1 or S3 line. S8 was
    // matched above and reads as the end record.
    if (line.size() >= 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9')
        return Format("an S%c record (only S0 and S2 lines are read)", line[1]);
    if (line.starts_with("s0") || line.starts_with("s2"))
        return "a record type in lower case";
    return "a line that is not an S-record";
}

// Spaces, tabs and carriage returns count as blank, so only lines with other content are counted
// as ignored after the stop.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The address range one S2 record writes, 24 bits wide.
struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0; // one past the last byte
    // Index into the accepted-record list and `m_lines`, not a file line.
    std::size_t record = 0;
};

class Checker {
  public:
    explicit Checker(S2CheckReport& report) : m_report(report) {}

    // Every call adds to its kind's total, and suspicious ones add to `m_suspicious`. Only the
    // first `kMaxListed` (100) of a kind keep their text: the 101st checksum finding is counted
    // but not listed.
    void Add(S2FindingKind kind, std::size_t line, std::string text, bool suspicious = true) {
        m_report.m_suspicious += suspicious ? 1 : 0;
        if (m_report.m_totals[kind]++ < S2CheckReport::kMaxListed)
            m_report.m_findings.push_back({kind, line, std::move(text), suspicious});
    }

    // The checks of one accepted line.
    void CheckLine(std::size_t lineNo, std::string_view line, const S2Record& r) {
        // The reader takes the count, the three address bytes (whatever the count says),
        // the data and the checksum; characters beyond are the count's finding.
        const std::size_t expected = 4 + 2 * static_cast<std::size_t>(r.m_count);
        // Scans at least the 10 characters of type, count and the three address bytes the reader
        // always takes, and never past the line's end. Characters beyond `expected` are left to
        // the Count finding. For example, count 0x05 gives `expected` 14: type, count, 3 address
        // bytes, 1 data byte and the checksum.
        const std::size_t used = std::min(line.size(), std::max<std::size_t>(expected, 10));
        std::size_t bad = 0;
        std::size_t firstBad = 0;
        for (std::size_t i = 2; i < used; ++i) {
            // The `bad++ == 0` test keeps the column of the first bad character only.
            if (hex::kDigitValue[static_cast<unsigned char>(line[i])] < 0 && bad++ == 0)
                firstBad = i;
        }
        if (bad > 0)
            Add(S2FindingKind::NonHex, lineNo,
                Format("%zu character(s) that are not hex digits, the first at column %zu "
                       "('%c'); the reader takes their byte as 0x00",
                       bad, firstBad + 1, line[firstBad]));

        // Both short and long lines are reported. The actual figure is the length after type and
        // count, taken as 0 for a line shorter than 4.
        if (line.size() != expected)
            Add(S2FindingKind::Count, lineNo,
                Format("the count 0x%02X announces %d characters after it, the line has %zu%s",
                       r.m_count, 2 * r.m_count, line.size() < 4 ? 0 : line.size() - 4,
                       line.size() < expected ? " (the record is cut short)"
                                              : " (the reader ignores the rest)"));
        // Only a full-length line holds every byte the sum needs, and a count of 0 has no checksum
        // byte to compare.
        if (line.size() >= expected && r.m_count >= 1) {
            // One's complement of the sum of the count, address and data bytes.
            unsigned sum = 0;
            // Sums the pairs from column 2 up to, not including, the last pair, which is the
            // checksum. For count 0x05, `i` runs 2, 4, 6, 8, 10 over five bytes and stops before
            // the checksum at 12.
            for (std::size_t i = 2; i + 2 < expected; i += 2)
                sum += HexToByte(line.substr(i, 2));
            const unsigned want = ~sum & 0xFFu;
            if (want != static_cast<unsigned>(r.m_checksum))
                Add(S2FindingKind::Checksum, lineNo,
                    Format("checksum 0x%02X, the line's bytes give 0x%02X", r.m_checksum, want));
        }
        if (r.m_type != "S2")
            return;

        // Data bytes are the count minus three address bytes and the checksum, which is zero or
        // negative for a count below 5.
        const std::int32_t n = r.m_count - 4;
        S2Bank& bank = m_banks[r.m_addrHigh];
        bank.m_addrHigh = r.m_addrHigh;
        ++bank.m_records;
        // Adds at most the bytes the data text actually holds, so a cut-short line adds only what
        // it has and a negative `n` adds nothing.
        bank.m_bytes +=
            static_cast<std::int64_t>(std::min(r.m_data.size() / 2, n > 0 ? std::size_t(n) : 0));
        // Only a record whose data text holds exactly `n` bytes enters the overlap check.
        if (n > 0 && r.m_data.size() == 2 * static_cast<std::size_t>(n)) {
            const std::int64_t start = (std::int64_t{r.m_addrHigh} << 16) + r.m_address;
            // `m_lines.size()` is the index this record will take in both `m_lines` and the record
            // list, because `CheckS2File` pushes to both right after this call.
            m_ranges.push_back({start, start + n, m_lines.size()});
        }
        if (m_report.m_protection)
            CheckWindow(lineNo, r, n);
    }

    void CheckWindow(std::size_t lineNo, const S2Record& r, std::int32_t n) {
        const std::int64_t base = std::int64_t{r.m_addrHigh} << 16;
        if (r.m_address >= kProtectWindowFirst && r.m_address <= kProtectWindowLast)
            Add(S2FindingKind::Window, lineNo,
                Format("begins at 0x%06llX in the protection window: left out of the image",
                       static_cast<long long>(base + r.m_address)),
                false);
        else if (r.m_address < kProtectWindowFirst && r.m_address + n > kProtectWindowFirst)
            Add(S2FindingKind::Window, lineNo,
                Format("begins at 0x%06llX below the protection window and runs into it: "
                       "it is kept (only the first address counts), so 0x%06llX-0x%06llX "
                       "is written",
                       static_cast<long long>(base + r.m_address),
                       static_cast<long long>(base + kProtectWindowFirst),
                       static_cast<long long>(base + r.m_address + n - 1)),
                false);
    }

    // Overlapping and repeated addresses, after every line was read.
    void CheckOverlaps(const std::vector<S2Record>& records) {
        // Ties are ordered by record, so among records sharing a start the earliest line is the
        // one later records are reported against.
        std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) {
            return a.start != b.start ? a.start < b.start : a.record < b.record;
        });
        const Range* reach = nullptr; // the range that reaches furthest so far
        for (const Range& r : m_ranges) {
            // A range overlaps when it starts before the furthest end so far, and it is reported
            // against that furthest-reaching range only. For 0x100-0x110 and 0x108-0x120, the
            // second is reported as writing 0x108-0x10F.
            if (reach && r.start < reach->end) {
                const S2Record& a = records[reach->record];
                const S2Record& b = records[r.record];
                const std::size_t other = m_lines[reach->record];
                // For equal starts, identical data text is listed but not counted as suspicious,
                // while differing data is.
                if (r.start == reach->start)
                    Add(S2FindingKind::Repeated, m_lines[r.record],
                        Format("begins at 0x%06llX like line %zu%s",
                               static_cast<long long>(r.start), other,
                               a.m_data == b.m_data ? ", with the same data" : ""),
                        a.m_data != b.m_data);
                else
                    Add(S2FindingKind::Overlap, m_lines[r.record],
                        Format("writes 0x%06llX-0x%06llX, which line %zu writes too",
                               static_cast<long long>(r.start),
                               static_cast<long long>(std::min(r.end, reach->end) - 1), other));
            }
            // Only a range ending further replaces `reach`, so a long range goes on catching every
            // later range it covers. `m_ranges` is not resized in this loop, so the pointer stays
            // valid.
            if (!reach || r.end > reach->end)
                reach = &r;
        }
    }

    std::vector<std::size_t> m_lines; // the file line of each accepted record
    // Keyed by address-high byte, so the map hands the banks to the report in ascending order.
    std::map<std::int32_t, S2Bank> m_banks;

  private:
    S2CheckReport& m_report;
    std::vector<Range> m_ranges;
};

// Runs the document's own build steps on the records, without writing a file.
void BuildImage(S2CheckReport& report, Checker& checker, std::vector<S2Record> records) {
    CVennixDoc doc;
    doc.m_records = std::move(records);
    // The document's own removal runs before counting, so `m_dataBytes` covers only the records
    // kept, and a negative data count adds 0.
    doc.RemoveProtectedRecords();
    for (const S2Record& r : doc.m_records)
        report.m_dataBytes += std::max(0, r.m_count - 4);

    MessageRecorder messages;
    {
        // The recording prompter is in place only for this scope, so whatever `BuildBlocks` and
        // `OrderBlocks` would show is recorded instead of shown.
        ScopedPrompter quiet(messages);
        report.m_built = doc.BuildBlocks() == TRUE;
        if (report.m_built)
            doc.OrderBlocks();
    }
    for (const std::string& text : messages.m_texts)
        checker.Add(S2FindingKind::Structure, 0, "opening the file fails with \"" + text + "\"");
    if (!report.m_built) {
        // A failed build produces no image, so no data bytes are reported.
        report.m_dataBytes = 0;
        return;
    }
    std::int64_t blockBytes = 0;
    std::size_t topPages = 0;
    for (const ImageBlock& b : doc.m_blocks) {
        report.m_packets.push_back({b.m_addrHigh, b.m_address, b.m_length});
        blockBytes += b.m_length;
        report.m_imageBytes += b.m_packetLength;
        // Blocks at the top-page address are counted across all address-high bytes.
        topPages += b.m_address == kTopPageAddress ? 1 : 0;
    }
    // Fill is what the blocks hold beyond the kept data: blocks of 1024 bytes over 1000 data bytes
    // give 24.
    report.m_fillBytes = blockBytes - report.m_dataBytes;
    if (topPages > 1)
        checker.Add(S2FindingKind::TopPage, 0,
                    Format("%zu blocks begin at address 0x%04X (on different address-high bytes): "
                           "only the first is sent last",
                           topPages, kTopPageAddress));
}

} // namespace

const char* KindName(S2FindingKind kind) {
    switch (kind) {
    case S2FindingKind::Stop:
        return "stop";
    case S2FindingKind::Checksum:
        return "checksum";
    case S2FindingKind::Count:
        return "count";
    case S2FindingKind::NonHex:
        return "non-hex";
    case S2FindingKind::Overlap:
        return "overlap";
    case S2FindingKind::Repeated:
        return "repeated";
    case S2FindingKind::Window:
        return "window";
    case S2FindingKind::TopPage:
        return "top-page";
    case S2FindingKind::Structure:
        return "structure";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

bool S2CheckReport::Suspicious() const {
    return !m_openError.empty() || m_suspicious > 0;
}

std::vector<std::int32_t> S2CheckReport::DataLengths() const {
    std::vector<std::int32_t> lengths;
    for (const S2Packet& p : m_packets)
        lengths.push_back(p.m_length);
    return lengths;
}

S2CheckReport CheckS2File(const std::string& path) {
    S2CheckReport report;
    // Kept in the report so the reader knows whether window findings were produced.
    report.m_protection = g_protectFilter == 1;
    // Binary mode keeps each `'\r'`, which the loop strips itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        report.m_openError = std::strerror(errno);
        return report;
    }
    Checker checker(report);
    std::vector<S2Record> records;
    // A record's data is a view into its line's text: the texts stay for as long as
    // the records (a deque does not move what it holds).
    std::deque<std::string> texts;
    std::string text;
    bool stopped = false;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // The line moves into the deque before parsing, so the record's data view points into text
        // that stays where it is.
        const std::string& line = texts.emplace_back(std::move(text));
        ++report.m_linesRead;
        // After the stop, lines are only counted, non-blank ones as ignored.
        if (stopped) {
            report.m_ignoredLines += IsBlank(line) ? 0 : 1;
            continue;
        }
        S2Record record;
        // The first rejected line ends reading, and its line and reason are kept.
        if (!CVennixDoc::ParseS2Line(record, line)) {
            stopped = true;
            report.m_stopLine = report.m_linesRead;
            report.m_stopReason = StopReason(line);
            continue;
        }
        checker.CheckLine(report.m_linesRead, line, record);
        checker.m_lines.push_back(report.m_linesRead);
        records.push_back(std::move(record));
    }
    if (in.bad()) {
        report.m_openError = std::strerror(errno);
        return report;
    }
    // Lines past the stop were read only to count ignored ones, so the line count ends at the stop
    // line.
    if (stopped)
        report.m_linesRead = report.m_stopLine;
    report.m_recordsRead = records.size();

    if (!stopped) {
        report.m_stopReason = "the end of the file";
        checker.Add(S2FindingKind::Stop, 0, "the file has no S8 end record: it may be cut short");
    } else if (report.m_ignoredLines > 0 || report.m_stopReason != "the S8 end record") {
        checker.Add(
            S2FindingKind::Stop, report.m_stopLine,
            Format("reading stops here at %s; %zu non-blank line(s) after it are never read",
                   report.m_stopReason.c_str(), report.m_ignoredLines));
    }
    checker.CheckOverlaps(records);
    for (auto& [high, bank] : checker.m_banks)
        report.m_banks.push_back(bank);
    // `texts` lives until this function returns, so the records' data views stay valid through the
    // build.
    BuildImage(report, checker, std::move(records));
    std::stable_sort(report.m_findings.begin(), report.m_findings.end(),
                     [](const S2Finding& a, const S2Finding& b) {
                         // Findings on the file as a whole come after those on lines.
                         return a.m_line - 1 < b.m_line - 1;
                     });
    return report;
}
