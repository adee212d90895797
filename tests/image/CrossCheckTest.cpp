// Cross-check against srec_cat: S2 files that srec_cat makes from random binaries
// (gaps, several address-high banks, ranges across a bank edge) go through the open
// sequence; memory rebuilt from tmp.bin must hold every byte of srec_cat's own
// binary output at its address, except the records the protection window removes.
#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/HexToByte.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace imagetest;

namespace {
struct Segment {
    int start;
    std::vector<std::uint8_t> bytes;
    int End() const { return start + static_cast<int>(bytes.size()); }
};

// Random ranges on 32-byte boundaries with gaps of at least 64 bytes, so that no
// block's fill reaches another range and the top page's block (sent last) covers
// only its own addresses.
std::vector<Segment> RandomSegments(std::mt19937& rng) {
    std::vector<Segment> segments;
    int address = 0x20 * std::uniform_int_distribution<int>(0, 0x400)(rng);
    const int count = std::uniform_int_distribution<int>(6, 10)(rng);
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.start = address;
        s.bytes.resize(std::uniform_int_distribution<int>(1, 5000)(rng));
        for (auto& b : s.bytes)
            b = static_cast<std::uint8_t>(rng());
        address = s.End() + 64 + 0x20 * std::uniform_int_distribution<int>(2, 0x1800)(rng);
        address = (address + 0x1F) & ~0x1F;
        segments.push_back(std::move(s));
    }
    return segments;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

struct LineRecord {
    int address24, n;
};

// The S2 records of a file, read here independently of the reader under test.
std::vector<LineRecord> S2Records(const std::string& text) {
    std::vector<LineRecord> v;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.rfind("S2", 0) != 0)
            continue;
        const int count = std::stoi(line.substr(2, 2), nullptr, 16);
        v.push_back({std::stoi(line.substr(4, 6), nullptr, 16), count - 4});
    }
    return v;
}
} // namespace

TEST(SrecCatCrossCheckTest, MemoryFromTmpBinMatchesSrecCat) {
    ASSERT_EQ(Shell("command -v srec_cat >/dev/null"), 0) << "srec_cat (package srecord) missing";
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (int filter : {1, 0}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " filter " + std::to_string(filter));
            TempCwd cwd;
            ProtectGuard guard(filter);
            std::mt19937 rng(seed);
            auto segments = RandomSegments(rng);
            if (seed == 1) {
                // Cross the window, the top page and bank edges on purpose.
                segments[0].start = 0x01F000;
                segments[0].bytes.resize(0x1400, 0x5A);
                segments[1].start = 0x02F9C0;
                segments[1].bytes.resize(0x800, 0xA5);
                segments[2].start = 0x03FF00;
                segments[2].bytes.resize(0x300, 0x3C);
                for (std::size_t i = 3; i < segments.size(); ++i)
                    segments[i].start = 0x050000 + 0x2000 * static_cast<int>(i);
            }
            std::string command = "srec_cat";
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const std::string name = "seg" + std::to_string(i) + ".bin";
                WriteFile(name, std::string(segments[i].bytes.begin(), segments[i].bytes.end()));
                command += " " + name + " -binary -offset " + std::to_string(segments[i].start);
            }
            command += " -disable=data-count -execution-start-address=0 -o in.s2 -motorola"
                       " -address-length=3 -obs=32 && srec_cat in.s2 -motorola -o out.bin"
                       " -binary";
            ASSERT_EQ(Shell(command), 0) << command;

            ScriptedPrompter prompter;
            ScopedPrompter installed(prompter);
            CVennixDoc doc;
            ASSERT_EQ(doc.OnOpenDocument("in.s2"), TRUE);
            EXPECT_TRUE(prompter.m_messages.empty());

            // Memory from tmp.bin, walking it as the transfer does: by the data length.
            const std::string bin = ReadFile("tmp.bin");
            std::vector<std::int16_t> memory(1 << 24, -1);
            std::size_t pos = 0;
            while (pos < bin.size()) {
                ASSERT_LE(pos + 7, bin.size());
                auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bin[pos + i]); };
                const int n = at(5) << 8 | at(6);
                ASSERT_EQ(at(0) << 8 | at(1), n + 7);
                ASSERT_LE(pos + 7 + n, bin.size());
                const int address = at(2) << 16 | at(3) << 8 | at(4);
                for (int i = 0; i < n; ++i)
                    memory[(address + i) & 0xFFFFFF] = at(7 + i);
                pos += 7 + n;
            }

            // The records protection removes (by their 16-bit start address).
            std::set<int> removed;
            for (const auto& r : S2Records(ReadFile("in.s2"))) {
                const int a16 = r.address24 & 0xFFFF;
                if (filter == 1 && a16 >= 0xF9E1 && a16 <= 0xFDFE)
                    for (int i = 0; i < r.n; ++i)
                        removed.insert(r.address24 + i);
            }
            if (seed == 1) {
                EXPECT_EQ(!removed.empty(), filter == 1);
                EXPECT_EQ(doc.m_blocks.back().m_address, 0xFF00);
            }

            const std::string reference = ReadFile("out.bin");
            std::size_t compared = 0;
            for (const auto& s : segments) {
                for (int a = s.start; a < s.End(); ++a) {
                    if (removed.count(a))
                        continue;
                    ASSERT_LT(static_cast<std::size_t>(a), reference.size());
                    ASSERT_EQ(memory[a], static_cast<std::uint8_t>(reference[a]))
                        << std::hex << "address 0x" << a;
                    ++compared;
                }
            }
            EXPECT_GT(compared, 0u);
        }
    }
}
