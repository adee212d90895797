// The S2 reader: hex pairs, line parsing, and where reading stops.
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/HexToByte.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace imagetest;

// HexToByte takes exactly two hex digits of either case; anything else reads as 0, whether short,
// long, signed, spaced or holding a byte above 0x7F, so 0 alone does not tell a failure from "00".
TEST(HexToByteTest, Table) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1a", 0x1A},
        {"FF", 0xFF},
        {"00", 0x00},
        {"aF", 0xAF},
        {"9A", 0x9A},
        {"G0", 0},
        {"0g", 0},
        {" 1", 0},
        {"1 ", 0},
        {"1", 0},
        {"123", 0},
        {"", 0},
        {"-1", 0},
        {"\xff"
         "1",
         0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToByte(c.text), c.value) << '"' << c.text << '"';
}

// The binary writer's converter against the single-pair rule: every pair of byte
// values, at every place within the converter's steps of 16 pairs and in the tail.
TEST(HexToByteTest, PairsToBytesAgreesWithEveryPair) {
    // The text holds all 65536 two-character combinations of byte values, 131072 characters, so
    // invalid pairs are compared as well as hex ones.
    std::string text;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            text.push_back(static_cast<char>(a));
            text.push_back(static_cast<char>(b));
        }
    // Starting 0, 1, 5, 16 or 23 pairs in leaves 65536, 65535, 65531, 65520 or 65513 pairs, tails
    // of 0, 15, 11, 0 and 9 after the steps of 16, and shifts where the steps start.
    for (std::size_t skip : {0, 1, 5, 16, 23}) {
        SCOPED_TRACE(skip);
        const std::size_t pairs = text.size() / 2 - skip;
        // One guard byte past the last pair, set to 0xEE, shows any write beyond the output.
        std::vector<std::uint8_t> out(pairs + 1, 0xEE);
        hex::PairsToBytes(text.data() + 2 * skip, pairs, out.data());
        for (std::size_t i = 0; i < pairs; ++i)
            ASSERT_EQ(out[i], hex::PairToByte(text[2 * (skip + i)], text[2 * (skip + i) + 1]))
                << "pair " << i;
        EXPECT_EQ(out[pairs], 0xEE); // nothing written beyond
    }
}

// Fields after type are checked only for accepted lines; refused lines must leave the record's
// other fields alone.
struct ParseCase {
    const char* name;
    std::string line;
    bool accepted;
    std::string type;
    int count = 0, addrHigh = 0, address = 0;
    std::string data = {};
    int checksum = 0;
};

TEST(ParseS2LineTest, Table) {
    const std::string data64(64, 'A');
    // The checksum is read from character 2 + 2 × count, whatever the line's real length: count 2
    // gives "34" in S202123456, count 6 stops before the extra 0304, and missing text reads as
    // empty data or 0. A refused line still sets its first two characters as the type.
    const std::vector<ParseCase> cases = {
        {"full line, count 0x24",
         "S2240080"
         "00" +
             data64 + "5B",
         true, "S2", 0x24, 0x00, 0x8000, data64, 0x5B},
        {"lower-case digits kept as they are", "S2080a1b2cdeadbeef7e", true, "S2", 8, 0x0A, 0x1B2C,
         "deadbeef", 0x7E},
        {"empty header", "S0030000FC", true, "S0", 3, 0x00, 0x00FC, "", 0xFC},
        {"cut short after the address", "S224008000", true, "S2", 0x24, 0x00, 0x8000, "", 0},
        {"cut short inside the data", "S2240080001122", true, "S2", 0x24, 0x00, 0x8000, "1122", 0},
        {"longer than its count", "S2060100200102FF0304", true, "S2", 6, 0x01, 0x0020, "0102",
         0xFF},
        {"wrong checksum not noticed", "S20601002001020000", true, "S2", 6, 0x01, 0x0020, "0102",
         0},
        {"non-hex count reads 0", "S2zz008000", true, "S2", 0, 0x00, 0x8000, "", 0},
        {"count below 4", "S202123456", true, "S2", 2, 0x12, 0x3456, "", 0x34},
        {"only the type", "S2", true, "S2", 0, 0, 0, "", 0},
        {"termination record", "S804008000FB", false, "S8"},
        {"S1 line", "S1130000", false, "S1"},
        {"S3 line", "S30900000000", false, "S3"},
        {"lower-case type", "s2080a1b2cdeadbeef7e", false, "s2"},
        {"blank line", "", false, ""},
        {"leading space", " S2080a1b2c", false, " S"},
        {"one character", "S", false, "S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S2Record r;
        r.m_count = -7; // must stay when the line is refused
        EXPECT_EQ(CVennixDoc::ParseS2Line(r, c.line), c.accepted ? TRUE : FALSE);
        EXPECT_EQ(r.m_type, c.type);
        if (!c.accepted) {
            EXPECT_EQ(r.m_count, -7);
            continue;
        }
        EXPECT_EQ(r.m_count, c.count);
        EXPECT_EQ(r.m_addrHigh, c.addrHigh);
        EXPECT_EQ(r.m_address, c.address);
        EXPECT_EQ(r.m_data, c.data);
        EXPECT_EQ(r.m_checksum, c.checksum);
    }
}

struct ReadCase {
    const char* name;
    std::string content;
    std::vector<int> addresses; // of the records read, in order (-1 for an S0 record)
};

TEST(ReadS2FileTest, WhereReadingStops) {
    const std::string s0 = "S00600004844521B";
    const std::string a = S2Line(0, 0x8000, Bytes(4, 1));
    const std::string b = S2Line(0, 0x8004, Bytes(4, 2));
    const std::string c = S2Line(1, 0x9000, Bytes(4, 3));
    // Reading stops quietly at an S8 and at the first line that is neither S0 nor S2, a blank or a
    // leading comment included; ReadS2File still returns TRUE with no message, and no later line
    // is read.
    const std::vector<ReadCase> cases = {
        {"S8 ends the records",
         s0 + "\n" + a + "\n" + b + "\nS804008000FB\n" + c + "\n",
         {-1, 0x8000, 0x8004}},
        {"blank line", a + "\n\n" + b + "\n", {0x8000}},
        {"lower-case type", a + "\ns" + b.substr(1) + "\n" + c + "\n", {0x8000}},
        {"S1 line", a + "\nS1130000\n" + b + "\n", {0x8000}},
        {"S3 line", a + "\nS30900000000\n" + b + "\n", {0x8000}},
        {"CR LF line ends", s0 + "\r\n" + a + "\r\n" + b + "\r\n", {-1, 0x8000, 0x8004}},
        {"no line end after the last line", a + "\n" + c, {0x8000, 0x9000}},
        {"no S0 line", a + "\n" + b + "\n", {0x8000, 0x8004}},
        {"empty file", "", {}},
        {"comment first", "# firmware\n" + a + "\n", {}},
        {"blank first", "\n" + a + "\n", {}},
    };
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.name);
        TempCwd cwd;
        WriteFile("in.s2", rc.content);
        ScriptedPrompter prompter;
        ScopedPrompter installed(prompter);
        CVennixDoc doc;
        ASSERT_EQ(doc.ReadS2File("in.s2"), TRUE);
        std::vector<int> got;
        for (const auto& r : doc.m_records)
            got.push_back(r.m_type == "S0" ? -1 : r.m_address);
        EXPECT_EQ(got, rc.addresses);
        EXPECT_EQ(doc.m_nRecordsRead, rc.addresses.size());
        EXPECT_TRUE(prompter.m_messages.empty());
        // Only the S8 and CR LF cases have three records starting with S0, and their third record
        // must hold exactly b's data.
        if (rc.addresses.size() == 3 && rc.addresses[0] == -1) {
            EXPECT_EQ(doc.m_records[2].m_data, Hex(Bytes(4, 2))); // no CR left in the data
        }
    }
}

// A 4000-digit S0 line and 100000 S2 lines check that nothing is lost on a long file; the second
// read must replace the records, not append to them.
TEST(ReadS2FileTest, ManyLinesAndASecondReadStartsAfresh) {
    TempCwd cwd;
    std::string content = "S0" + std::string(4000, '0') + "\n";
    for (int i = 0; i < 100000; ++i)
        content += S2Line(i >> 11, (i * 32) & 0xFFFF, Bytes(32, i)) + "\n";
    WriteFile("big.s2", content);
    CVennixDoc doc;
    ASSERT_EQ(doc.ReadS2File("big.s2"), TRUE);
    ASSERT_EQ(doc.m_records.size(), 100001u);
    EXPECT_EQ(doc.m_records[0].m_type, "S0");
    for (int i = 0; i < 100000; ++i) {
        const S2Record& r = doc.m_records[i + 1];
        ASSERT_EQ(r.m_address, (i * 32) & 0xFFFF) << i;
        ASSERT_EQ(r.m_data, Hex(Bytes(32, i))) << i;
    }
    WriteFile("small.s2", S2Line(0, 0x1234, Bytes(2, 9)) + "\n");
    ASSERT_EQ(doc.ReadS2File("small.s2"), TRUE);
    ASSERT_EQ(doc.m_records.size(), 1u);
    EXPECT_EQ(doc.m_records[0].m_address, 0x1234);
}

// The text of a pipe whose writer has finished, opened by name: the reader takes
// it as a stream, not as a mapped file.
class PipeText {
  public:
    // The write end is closed once written, so the reader meets end of file after the text; the
    // text must fit the pipe's buffer, as nothing drains it during the write.
    explicit PipeText(const std::string& text) {
        EXPECT_EQ(::pipe(m_fds), 0);
        EXPECT_LE(text.size(), 65536u); // the pipe holds it all
        EXPECT_EQ(::write(m_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(m_fds[1]);
    }
    ~PipeText() { ::close(m_fds[0]); }
    // The read end is reached through /proc/self/fd, a Linux path naming this process's open
    // descriptor.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fds[0]); }

  private:
    int m_fds[2] = {-1, -1};
};

// A line longer than any record can be ends the open; one that is not a record
// ends the reading before its length matters.
TEST(ReadS2FileTest, LineLengthBound) {
    const std::string a = S2Line(0, 0x8000, Bytes(4, 1));
    // longest is exactly kMaxS2LineLength characters; one character more makes the open fail.
    const std::string longest = "S0" + std::string(kMaxS2LineLength - 2, '0');
    const struct {
        const char* name;
        std::string content;
        bool read;
        std::size_t records;
    } cases[] = {
        {"a line of the longest length", a + "\n" + longest + "\n" + a + "\n", true, 3},
        {"the longest with CR LF", a + "\r\n" + longest + "\r\n", true, 2},
        {"the longest, last, without line end", a + "\n" + longest, true, 2},
        {"one character more", a + "\n" + longest + "0\n" + a + "\n", false, 1},
        {"one more, last, without line end", a + "\n" + longest + "0", false, 1},
        {"an endless S2 line", a + "\nS2" + std::string(60000, '1'), false, 1},
        {"a long line that is no record", a + "\n#" + std::string(60000, '1') + "\n", true, 1},
    };
    for (const auto& c : cases) {
        // Each case runs on a regular file and on a pipe, so both ways of reading keep the same
        // bound.
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? " (pipe)" : " (file)"));
            TempCwd cwd;
            WriteFile("in.s2", c.content);
            PipeText piped(c.content);
            ScriptedPrompter prompter;
            ScopedPrompter installed(prompter);
            CVennixDoc doc;
            EXPECT_EQ(doc.ReadS2File(pipe ? piped.Path() : "in.s2"), c.read ? TRUE : FALSE);
            // On a refused line the records read before it stay, here the single a; a line that is
            // not a record stops reading before its length is tested.
            EXPECT_EQ(doc.m_records.size(), c.records);
            EXPECT_EQ(prompter.Texts(), c.read
                                            ? std::vector<std::string>{}
                                            : std::vector<std::string>{"Wrong S2 file structure!"});
        }
    }
}

// A directory and a missing file both fail with the same message and no reason text, unlike
// LoadImage's errors.
TEST(ReadS2FileTest, ReadErrorIsReported) {
    TempCwd cwd;
    std::filesystem::create_directory("dir.s2");
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    EXPECT_EQ(doc.ReadS2File("dir.s2"), FALSE);
    EXPECT_EQ(doc.ReadS2File("missing.s2"), FALSE);
    EXPECT_EQ(prompter.m_messages,
              (std::vector<ScriptedPrompter::Message>{{"Read S2 file error!", MB_OK},
                                                      {"Read S2 file error!", MB_OK}}));
}
