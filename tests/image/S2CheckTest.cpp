// The pre-flight check on small files, one fault each: what it finds, on which line,
// and whether it calls the file suspicious; and that its image agrees with the one
// the open writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/ProtectFilter.h"
#include "image/S2Check.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"
#include "support/Files.h"
#include "support/SRecords.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// An S2 line at `address` (24 bits) with `n` data bytes counting up from `first`.
std::string S2(std::uint32_t address, int n, std::uint8_t first = 0) {
    // The top byte of the 24-bit address is the bank and the two below it the address, the same
    // split as S2Line's addrHigh and address.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(address >> 16),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address)};
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    return SRecordLine("S2", bytes);
}

// A header record, and an end record pointing at 0x008000, shared by the cases.
const std::string kS0 = SRecordLine("S0", {0x00, 0x00, 'h', 'd', 'r'});
const std::string kS8 = SRecordLine("S8", {0x00, 0x80, 0x00});

std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// `line` with its last checksum digit changed.
std::string BadChecksum(std::string line) {
    // The last digit becomes 1 if it was 0 and 0 otherwise, so it always differs and the checksum
    // no longer matches.
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

// `line` with the character at `pos` replaced.
std::string With(std::string line, std::size_t pos, char c) {
    line[pos] = c;
    return line;
}

struct Expected {
    S2FindingKind kind;
    std::size_t line;
    bool suspicious = true;
};

// records counts every record read, S0 included; stopLine is the line where reading ended, 0 when
// the file ran out without an S8; packets is how many the image would hold.
struct CheckCase {
    const char* name;
    Lines lines;
    std::vector<Expected> findings; // exactly these, in this order
    std::size_t records;            // records read
    std::size_t stopLine;
    std::size_t packets;
};

// Names the case in gtest's output instead of a dump of its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class S2CheckTest : public ::testing::TestWithParam<CheckCase> {
  protected:
    // Each test runs in its own temporary directory, so f.s2 and any written image stay apart.
    TempCwd m_cwd;
};

TEST_P(S2CheckTest, FindsTheFaultOnItsLine) {
    const CheckCase& c = GetParam();
    WriteFile("f.s2", Join(c.lines));
    const S2CheckReport r = CheckS2File("f.s2");
    ASSERT_EQ(r.m_openError, "");
    EXPECT_EQ(r.m_recordsRead, c.records);
    EXPECT_EQ(r.m_stopLine, c.stopLine);
    EXPECT_EQ(r.m_packets.size(), c.packets);

    std::string found;
    // All findings in one text, kind@line with ! when suspicious, printed with any failing
    // assertion.
    for (const S2Finding& f : r.m_findings)
        found += std::string(KindName(f.m_kind)) + "@" + std::to_string(f.m_line) +
                 (f.m_suspicious ? "!" : "") + " " + f.m_text + "\n";
    ASSERT_EQ(r.m_findings.size(), c.findings.size()) << found;
    bool suspicious = false;
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
        EXPECT_EQ(r.m_findings[i].m_kind, c.findings[i].kind) << found;
        EXPECT_EQ(r.m_findings[i].m_line, c.findings[i].line) << found;
        EXPECT_EQ(r.m_findings[i].m_suspicious, c.findings[i].suspicious) << found;
        suspicious = suspicious || c.findings[i].suspicious;
    }
    // The report is suspicious exactly when at least one expected finding is.
    EXPECT_EQ(r.Suspicious(), suspicious);
    // A check writes nothing.
    EXPECT_FALSE(std::filesystem::exists(kBinImageName));
    EXPECT_FALSE(std::filesystem::exists(kTxtImageName));
}

using K = S2FindingKind;
const std::string kGood = S2(0x8000, 32);

// Traced cases: two contiguous 32-byte records make one packet and overlapping ones two; an exact
// repeat is listed but not suspicious; the window flags 0xF9E0, 0xFA00 and 0xFDE0 but not 0xF9C0
// or 0xFE00, and only those two reach the packets; a non-hex digit also spoils the checksum; a
// line cut short breaks the image build, giving a Structure finding and no packets.
INSTANTIATE_TEST_SUITE_P(
    Files, S2CheckTest,
    ::testing::Values(
        CheckCase{"clean", {kS0, S2(0x8000, 32), S2(0x8020, 32), kS8}, {}, 3, 4, 1},
        CheckCase{"bad_checksum",
                  {kS0, kGood, BadChecksum(S2(0x8020, 32)), kS8},
                  {{K::Checksum, 3}},
                  3,
                  4,
                  1},
        // Two bytes short: the count claims data the line lacks, and the builder
        // refuses the cut record, so the open fails.
        CheckCase{"count_mismatch",
                  {kS0, kGood, S2(0x8020, 32).substr(0, 72), kS8},
                  {{K::Count, 3}, {K::Structure, 0}},
                  3,
                  4,
                  0},
        // A longer line: the reader takes the count's bytes and ignores the rest, so
        // a blank or a stray character there is no non-hex finding.
        CheckCase{"line_longer_than_its_count",
                  {kS0, kGood, S2(0x8020, 32) + " ;", kS8},
                  {{K::Count, 3}},
                  3,
                  4,
                  1},
        CheckCase{"non_hex",
                  {kS0, kGood, With(S2(0x8020, 32), 20, 'G'), kS8},
                  {{K::NonHex, 3}, {K::Checksum, 3}},
                  3,
                  4,
                  1},
        CheckCase{
            "overlap", {kS0, S2(0x8000, 32), S2(0x8010, 32), kS8}, {{K::Overlap, 3}}, 3, 4, 2},
        CheckCase{"repeated_with_other_data",
                  {kS0, S2(0x8000, 32), S2(0x9000, 16), S2(0x8000, 32, 7), kS8},
                  {{K::Repeated, 4}},
                  4,
                  5,
                  3},
        CheckCase{"repeated_with_the_same_data",
                  {kS0, S2(0x8000, 32), S2(0x8000, 32), kS8},
                  {{K::Repeated, 3, false}},
                  3,
                  4,
                  2},
        // Other banks are other memory: no overlap.
        CheckCase{"same_address_on_another_bank",
                  {kS0, S2(0x008000, 32), S2(0x018000, 32), kS8},
                  {},
                  3,
                  4,
                  2},
        CheckCase{"records_in_the_window",
                  {kS0, S2(0xF9C0, 32), S2(0xF9E0, 32), S2(0xFA00, 32), S2(0xFDE0, 32),
                   S2(0xFE00, 32), kS8},
                  {{K::Window, 3, false}, {K::Window, 4, false}, {K::Window, 5, false}},
                  6,
                  7,
                  2},
        CheckCase{"stops_early_at_a_blank_line",
                  {kS0, kGood, "", S2(0x8020, 32), kS8},
                  {{K::Stop, 3}},
                  2,
                  3,
                  1},
        CheckCase{"stops_at_an_s1_record",
                  {kS0, kGood, SRecordLine("S1", {0x80, 0x00, 1}), kS8},
                  {{K::Stop, 3}},
                  2,
                  3,
                  1},
        CheckCase{"records_after_the_end_record",
                  {kS0, kGood, kS8, S2(0x8020, 32)},
                  {{K::Stop, 3}},
                  2,
                  3,
                  1},
        CheckCase{"no_end_record", {kS0, kGood}, {{K::Stop, 0}}, 2, 0, 1},
        CheckCase{"no_s2_record", {kS0, kS8}, {{K::Structure, 0}}, 1, 2, 0},
        CheckCase{"two_top_pages",
                  {kS0, S2(0x00FF00, 32), S2(0x01FF00, 32), kS8},
                  {{K::TopPage, 0}},
                  3,
                  4,
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(S2CheckImageTest, PacketsFillAndBanksAgreeWithTheOpen) {
    TempCwd cwd;
    // 20 bytes at 0x8000 (filled to 64), a 30-byte run that splits at 512, a second
    // bank, a record in the window, and the top page.
    Lines lines{kS0, S2(0x8000, 20)};
    // 20 records of 30 bytes from 0x9000 make one 600-byte run.
    for (int i = 0; i < 20; ++i)
        lines.push_back(S2(0x9000 + 30 * static_cast<std::uint32_t>(i), 30));
    lines.insert(lines.end(), {S2(0x01A000, 16), S2(0xFA00, 32), S2(0xFF00, 32), kS8});
    WriteFile("f.s2", Join(lines));

    const S2CheckReport r = CheckS2File("f.s2");
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    // The open builds the image from the same file and writes kBinImageName, against which the
    // check's packets, totals and image size are measured.
    ASSERT_TRUE(doc.OnOpenDocument("f.s2"));

    ASSERT_EQ(r.m_packets.size(), doc.m_blocks.size());
    std::int64_t data = 0;
    for (std::size_t i = 0; i < doc.m_blocks.size(); ++i) {
        EXPECT_EQ(r.m_packets[i].m_addrHigh, doc.m_blocks[i].m_addrHigh);
        EXPECT_EQ(r.m_packets[i].m_address, doc.m_blocks[i].m_address);
        EXPECT_EQ(r.m_packets[i].m_length, doc.m_blocks[i].m_length);
    }
    for (const S2Record& rec : doc.m_records)
        data += rec.m_count - 4;
    EXPECT_EQ(r.m_dataBytes, data);
    EXPECT_EQ(r.m_dataBytes, 20 + 600 + 16 + 32);
    EXPECT_EQ(r.m_imageBytes, static_cast<std::int64_t>(ReadFile(kBinImageName).size()));
    // 44 after the lone record, 2 and 128 - 90 after the run's two blocks, 48 and 32.
    EXPECT_EQ(r.m_fillBytes, 44 + 2 + 38 + 48 + 32);
    EXPECT_EQ(r.m_packets.back().m_address, kTopPageAddress);
    // Bank 0 counts 23 records: the one at 0x8000, the 20 of the run and those at 0xFA00 and
    // 0xFF00; the 0x01A000 record is in bank 1.
    ASSERT_EQ(r.m_banks.size(), 2u);
    EXPECT_EQ(r.m_banks[0].m_records, 23u);
    EXPECT_EQ(r.m_banks[1].m_addrHigh, 1);
    EXPECT_FALSE(r.Suspicious());
}

TEST(S2CheckImageTest, WithoutProtectionTheWindowKeepsItsRecords) {
    TempCwd cwd;
    WriteFile("f.s2", Join({kS0, S2(0xFA00, 32), S2(0xFA20, 32), kS8}));
    // Protection is off for the first check only; the flag is set back to 1 before the second.
    g_protectFilter = 0;
    const S2CheckReport off = CheckS2File("f.s2");
    g_protectFilter = 1;
    EXPECT_FALSE(off.m_protection);
    EXPECT_TRUE(off.m_findings.empty());
    // Both 32-byte records are kept: 64 bytes.
    EXPECT_EQ(off.m_dataBytes, 64);

    const S2CheckReport on = CheckS2File("f.s2");
    // With protection on, the two window records are found and dropped, so no image is built.
    EXPECT_EQ(on.m_totals.at(S2FindingKind::Window), 2u);
    EXPECT_FALSE(on.m_built); // nothing is left to send
}

TEST(S2CheckImageTest, ListsAtMostAHundredOfAKindButCountsThemAll) {
    TempCwd cwd;
    Lines lines{kS0};
    for (int i = 0; i < 150; ++i)
        lines.push_back(With(S2(0x8000 + 16 * static_cast<std::uint32_t>(i), 16), 20, 'X'));
    lines.push_back(kS8);
    WriteFile("f.s2", Join(lines));
    const S2CheckReport r = CheckS2File("f.s2");
    EXPECT_EQ(r.m_totals.at(S2FindingKind::NonHex), 150u);
    // Listing stops at kMaxListed per kind while m_totals keeps the full 150.
    EXPECT_EQ(r.m_findings.size(), 2 * S2CheckReport::kMaxListed); // non-hex and checksum
}

TEST(S2CheckImageTest, AMissingFileIsReported) {
    TempCwd cwd;
    const S2CheckReport r = CheckS2File("absent.s2");
    // A file that cannot be read fills m_openError and makes the report suspicious.
    EXPECT_NE(r.m_openError, "");
    EXPECT_TRUE(r.Suspicious());
}

} // namespace
