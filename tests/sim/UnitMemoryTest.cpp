// The unit's memory and its S-record output, checked against srec_cat.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "sim/SimTestSupport.h"
#include "sim/UnitMemory.h"
#include "support/Bytes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

// getline strips each newline, and a trailing newline produces no empty last element.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(UnitMemoryTest, RecordsCoverOnlyWrittenBytesAndStopAt32ByteBoundaries) {
    UnitMemory memory;
    const Bytes a{0x11, 0x22, 0x33};
    // The three bytes start one below the 32-byte boundary at 0x8020, so they are split into a
    // 1-byte record and a 2-byte record.
    memory.Write(0x00801F, a.data(), a.size());
    std::ostringstream out;
    memory.WriteSRecords(out, "T");
    // S2 data records carry 3-byte addresses. The list expects a header record, the two data
    // records and an S8 end record, in that order.
    const std::vector<std::string> expected = {
        "S004000054A7",     // header "T"
        "S20500801F114A",   // up to the boundary at 0x8020
        "S206008020223304", // the rest of the run
        "S804000000FB",
    };
    EXPECT_EQ(Lines(out.str()), expected);
}

TEST(UnitMemoryTest, LongRunsSplitIntoRecordsOfAtMost32Bytes) {
    UnitMemory memory;
    const Bytes run(100, 0x5A);
    memory.Write(0x1F1005, run.data(), run.size());
    // A separate 1-byte write far above the run gives a record of its own.
    memory.Write(0x1F2000, run.data(), 1);
    std::ostringstream out;
    memory.WriteSRecords(out, "unit");
    std::size_t dataBytes = 0, records = 0;
    for (const std::string& line : Lines(out.str())) {
        if (line.rfind("S2", 0) != 0)
            continue;
        // The count byte covers the 3 address bytes and the checksum byte as well as the data,
        // hence the subtraction of 4.
        const std::size_t n = std::stoul(line.substr(2, 2), nullptr, 16) - 4;
        EXPECT_LE(n, 32u) << line;
        dataBytes += n;
        ++records;
    }
    EXPECT_EQ(dataBytes, 101u);
    // 100 bytes from 0x1F1005 split as 27, 32, 32 and 9 bytes at the 32-byte boundaries, plus the
    // single byte at 0x1F2000, which makes 5 records and 101 data bytes.
    EXPECT_EQ(records, 5u); // 1005-101F, 1020-103F, 1040-105F, 1060-1068, 2000
}

TEST(UnitMemoryTest, WritesStopAtTheTopOfTheAddressSpace) {
    UnitMemory memory;
    const Bytes run(16, 0xAB);
    // Write returns how many bytes it stored. Only the 8 bytes up to 0xFFFFFF fit, and the rest do
    // not wrap to 0.
    EXPECT_EQ(memory.Write(0xFFFFF8, run.data(), run.size()), 8u);
    EXPECT_EQ(memory.Ranges(), (std::vector<UnitMemory::Range>{{0xFFFFF8, 0xFFFFFF}}));
    EXPECT_FALSE(memory.Read(0x000000).has_value());
}

TEST(UnitMemoryTest, RoundTripsThroughSrecCat) {
    TempDir dir;
    UnitMemory memory;
    std::map<std::uint32_t, std::uint8_t> reference;
    std::mt19937 rng(42);
    // The reference map is updated in the same order as the memory, so later writes win in both.
    // Writes start below 0x1FF00 and are at most 300 bytes long.
    for (int i = 0; i < 60; ++i) { // overlapping runs: later writes win
        const std::uint32_t at = rng() % 0x1FF00;
        Bytes data(1 + rng() % 300);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        memory.Write(at, data.data(), data.size());
        for (std::size_t k = 0; k < data.size(); ++k)
            reference[at + static_cast<std::uint32_t>(k)] = data[k];
    }
    const std::string s2 = dir / "memory.s2";
    {
        std::ofstream out(s2);
        // The inner scope closes the stream, so the file is complete before srec_info reads it.
        memory.WriteSRecords(out, "vennix-unit-sim");
    }

    const auto info = RunProcess({"srec_info", s2});
    ASSERT_EQ(info.status, 0) << info.out;
    // srec_info's ranges must match the memory's own written ranges.
    EXPECT_EQ(simtest::SrecInfoRanges(info.out), memory.Ranges());

    const std::string bin = dir / "memory.bin";
    const auto cat = RunProcess({"srec_cat", s2, "-o", bin, "-binary"});
    ASSERT_EQ(cat.status, 0) << cat.out;
    const Bytes image = ReadFileBytes(bin);
    // The binary image runs from address 0 to the highest written byte, so its size is that
    // address + 1. Only written addresses are compared below.
    ASSERT_EQ(image.size(), reference.rbegin()->first + 1);
    for (const auto& [address, value] : reference)
        ASSERT_EQ(image[address], value) << std::hex << address;
}

} // namespace
