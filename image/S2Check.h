// A pre-flight look at an S2 file: what the document's reader would accept and where
// it would stop, the lines whose checksum or count is wrong (the reader takes them as
// they are), characters that are not hex digits, overlapping or repeated addresses,
// the records the protection window would drop, and the packet image the open would
// build. It writes no file and shows no message: while it runs the document's build
// steps it installs a prompter of its own, and what they would show becomes a finding.
// `vennix-cli check` prints the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What kind of finding; the names are the keys of the JSON report.
enum class S2FindingKind {
    Stop,      // where reading stopped, when that loses lines or the end record
    Checksum,  // the checksum byte does not match the line's bytes
    Count,     // the count does not match the length of the line
    NonHex,    // a character that is not a hex digit after the record type
    Overlap,   // two records write some of the same addresses
    Repeated,  // two records begin at the same address
    Window,    // a record the protection window drops, or one that runs into it
    TopPage,   // more than one block at the top page
    Structure, // the open would fail (the document's own message)
};
const char* KindName(S2FindingKind kind);

struct S2Finding {
    S2FindingKind m_kind{};
    std::size_t m_line = 0; // 1-based line of the file; 0 for the file as a whole
    std::string m_text;     // for people, without the line number
    bool m_suspicious = true;
};

// Records and data bytes on one address-high byte.
struct S2Bank {
    std::int32_t m_addrHigh = 0;
    std::size_t m_records = 0;
    std::int64_t m_bytes = 0;
};

// One packet of the image the open would write, in the order it is sent.
struct S2Packet {
    std::int32_t m_addrHigh = 0;
    std::int32_t m_address = 0;
    std::int32_t m_length = 0; // data bytes, fill included
};

struct S2CheckReport {
    std::string m_openError;           // not empty when the file could not be read at all
    std::size_t m_linesRead = 0;       // lines looked at, the one reading stopped at included
    std::size_t m_recordsRead = 0;     // lines accepted (S0 and S2)
    std::size_t m_stopLine = 0;        // the line reading stopped at; 0: at the end of the file
    std::string m_stopReason;          // why reading stopped there
    std::size_t m_ignoredLines = 0;    // non-blank lines after the stop, never read
    bool m_protection = true;          // whether the window was applied
    std::vector<S2Finding> m_findings; // at most kMaxListed of each kind, in line order
    std::map<S2FindingKind, std::size_t> m_totals; // every finding counted, listed or not
    std::size_t m_suspicious = 0;                  // suspicious findings, listed or not
    std::vector<S2Bank> m_banks;                   // address-high bytes in use, ascending
    bool m_built = false;                          // the open would build an image
    std::vector<S2Packet> m_packets; // the image's packets (tmp.bin), in sending order
    std::int64_t m_dataBytes = 0;    // data bytes of the records kept
    std::int64_t m_fillBytes = 0;    // 0xFF bytes the blocks are filled with
    std::int64_t m_imageBytes = 0;   // size of tmp.bin

    static constexpr std::size_t kMaxListed = 100;

    // True when a finding is suspicious or the file could not be read.
    bool Suspicious() const;
    // The data length of every packet, in sending order (for the time estimate).
    std::vector<std::int32_t> DataLengths() const;
};

// Reads `path` as the document's reader does and reports on it; applies the
// protection window while g_protectFilter is 1, as an open would.
S2CheckReport CheckS2File(const std::string& path);
