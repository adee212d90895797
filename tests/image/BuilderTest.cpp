// The image builder: the protection window, merging into blocks, the fill, the
// order, and the refusals.
#include <map>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/HexToByte.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"

using namespace imagetest;

namespace {
// A record's or block's position as its address-high byte plus 16-bit address. Defaulted equality
// lets whole sequences be compared with EXPECT_EQ.
struct Addr {
    int addrHigh, address;
    bool operator==(const Addr&) const = default;
};

// Keeps the records' order, so the comparison checks both which records stay and their sequence.
std::vector<Addr> Addresses(const std::vector<S2Record>& records) {
    std::vector<Addr> v;
    for (const auto& r : records)
        v.push_back({r.m_addrHigh, r.m_address});
    return v;
}

// A block's numbers without its data. In every expected case, packetLength is length + 7 (512→519,
// 64→71, 0→7).
struct BlockShape {
    int addrHigh, address, length, packetLength;
    bool operator==(const BlockShape&) const = default;
};

// gtest prints mismatching shapes through this. Every number is in hex, so 512 prints as 200 and
// 519 as 207.
std::ostream& operator<<(std::ostream& os, const BlockShape& b) {
    return os << std::hex << "{" << b.addrHigh << ":" << b.address << " len " << b.length << " pkt "
              << b.packetLength << "}";
}

// Reads the shapes in block order, so the block order is compared too.
std::vector<BlockShape> Shapes(const PacketImage& blocks) {
    std::vector<BlockShape> v;
    for (const auto& b : blocks)
        v.push_back({b.m_addrHigh, b.m_address, b.m_length, b.m_packetLength});
    return v;
}

// The 24-bit memory the packets describe, later packets over earlier ones.
std::map<int, int> Memory(const PacketImage& blocks) {
    // Keyed by the 24-bit address (addrHigh << 16) + address; for example, addrHigh 1 with 0xFA00
    // gives 0x1FA00.
    std::map<int, int> m;
    for (const auto& b : blocks)
        for (int i = 0; i < b.m_length; ++i)
            m[(b.m_addrHigh << 16) + b.m_address + i] = HexToByte(b.m_data.Str().substr(2 * i, 2));
    return m;
}
} // namespace

TEST(RemoveProtectedRecordsTest, WindowAndHeader) {
    // Removal is judged by a record's start address alone. 0xF9D0 is kept with filter 1 even
    // though its 32 bytes run into the window. The window is 0xF9E1..0xFDFE in any bank, so
    // 1:0xFA00 goes too, while 0xF9E0 and 0xFDFF stay.
    const std::vector<S2Record> records = {
        Header(),          Rec(0, 0xF9D0, 32), Rec(0, 0xF9E0, 4),
        Rec(0, 0xF9E1, 4), Rec(0, 0xFA00, 4),  Rec(1, 0xFA00, 4),
        Rec(0, 0xFDFE, 4), Rec(0, 0xFDFF, 4),  Rec(2, 0x0000, 4),
    };
    // With filter 1 the window's records go. With filter 0 every S2 record stays; only the header
    // is dropped.
    const struct {
        int filter;
        std::vector<Addr> kept;
    } cases[] = {
        {1, {{0, 0xF9D0}, {0, 0xF9E0}, {0, 0xFDFF}, {2, 0x0000}}},
        {0,
         {{0, 0xF9D0},
          {0, 0xF9E0},
          {0, 0xF9E1},
          {0, 0xFA00},
          {1, 0xFA00},
          {0, 0xFDFE},
          {0, 0xFDFF},
          {2, 0x0000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ProtectGuard guard(c.filter);
        CVennixDoc doc;
        doc.m_records = records;
        doc.RemoveProtectedRecords();
        EXPECT_EQ(Addresses(doc.m_records), c.kept);                // the header is gone either way
        // The first kept record still holds its own data, so nothing was copied onto it.
        EXPECT_EQ(doc.m_records.front().m_data, records[1].m_data); // no copy over the first
    }
}

// `recordsPerBlock` counts how many consecutive input records each block consumes; the expected
// block text is rebuilt from it.
struct BuildCase {
    const char* name;
    std::vector<S2Record> records;
    std::vector<BlockShape> blocks;
    std::vector<int> recordsPerBlock;
};

// Builds `count` n-byte records, each starting where the previous one ends, with i as Rec's fourth
// argument.
std::vector<S2Record> Records(int addrHigh, int address, int count, int n) {
    std::vector<S2Record> v;
    for (int i = 0; i < count; ++i)
        v.push_back(Rec(addrHigh, address + i * n, n, i));
    return v;
}

std::vector<S2Record> Cat(std::vector<S2Record> a, const std::vector<S2Record>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BuildBlocksTest, MergeAndFill) {
    // Contiguous records with the same address-high byte merge while the total stays ≤ 512. With
    // 30-byte records, 17 make 510; an 18th would make 540, so it starts a block at 0x8000+510.
    // Here a block of up to 64 data bytes is filled to 64, a larger one to 512, and one without
    // data stays 0. "a gap": 0x100+64 ends at 0x140, and the next record starts at 0x141.
    const std::vector<BuildCase> cases = {
        {"two runs of 512",
         Cat(Records(0, 0x8000, 16, 32), Records(0, 0x8200, 16, 32)),
         {{0, 0x8000, 512, 519}, {0, 0x8200, 512, 519}},
         {16, 16}},
        {"lone 20 bytes filled to 64", {Rec(0, 0x8000, 20)}, {{0, 0x8000, 64, 71}}, {1}},
        {"30-byte records: 17 in the first block",
         Records(0, 0x8000, 18, 30),
         {{0, 0x8000, 512, 519}, {0, 0x8000 + 510, 64, 71}},
         {17, 1}},
        {"exactly 512 merges",
         {Rec(0, 0x1000, 251), Rec(0, 0x1000 + 251, 251), Rec(0, 0x1000 + 502, 10)},
         {{0, 0x1000, 512, 519}},
         {3}},
        {"513 starts a new block",
         {Rec(0, 0x1000, 251), Rec(0, 0x1000 + 251, 251), Rec(0, 0x1000 + 502, 11)},
         {{0, 0x1000, 512, 519}, {0, 0x1000 + 502, 64, 71}},
         {2, 1}},
        {"another address-high byte starts a new block",
         {Rec(0, 0x4000, 32), Rec(1, 0x4020, 32), Rec(1, 0x4040, 32)},
         {{0, 0x4000, 64, 71}, {1, 0x4020, 64, 71}},
         {1, 2}},
        {"0xFFFF then 0x0000 gives two blocks",
         {Rec(0, 0xFFE0, 32), Rec(1, 0x0000, 32)},
         {{0, 0xFFE0, 64, 71}, {1, 0x0000, 64, 71}},
         {1, 1}},
        {"a gap starts a new block",
         {Rec(0, 0x100, 64), Rec(0, 0x141, 64)},
         {{0, 0x100, 64, 71}, {0, 0x141, 64, 71}},
         {1, 1}},
        {"records without data", {Rec(0, 0x2000, 0), Rec(0, 0x2000, 0)}, {{0, 0x2000, 0, 7}}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVennixDoc doc;
        doc.m_records = c.records;
        ASSERT_EQ(doc.BuildBlocks(), TRUE);
        EXPECT_EQ(Shapes(doc.m_blocks), c.blocks);
        ASSERT_EQ(doc.m_blocks.size(), c.recordsPerBlock.size());
        // Each block's text: its records' data joined, then "FF" per fill byte.
        std::size_t r = 0;
        // `r` keeps running across blocks, because blocks consume the records in input order.
        for (std::size_t i = 0; i < doc.m_blocks.size(); ++i) {
            std::string expected;
            for (int k = 0; k < c.recordsPerBlock[i]; ++k)
                expected += c.records[r++].m_data;
            // Pads with 'F' to 2*length hex digits. For the lone 20-byte record that is 40 data
            // digits plus 88 'F's, making 128, or 64 bytes.
            expected.resize(2 * doc.m_blocks[i].m_length, 'F');
            EXPECT_EQ(doc.m_blocks[i].m_data, expected);
        }
    }
}

TEST(BuildBlocksTest, Refusals) {
    // A count of 3 is below the minimum of 4 this case exercises.
    S2Record shortCount = Rec(0, 0x8000, 0);
    shortCount.m_count = 3;
    S2Record cutShort = Rec(0, 0x8020, 32);
    // Keeps only 40 hex digits (20 bytes), while the count still matches the 32 bytes Rec gave it.
    cutShort.m_data = cutShort.m_data.substr(0, 40);
    const struct {
        const char* name;
        std::vector<S2Record> records;
    } cases[] = {
        {"no record", {}},
        {"count below 4", {Rec(0, 0x7000, 32), shortCount}},
        {"data cut short", {Rec(0, 0x8000, 32), cutShort}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        ScopedPrompter installed(prompter);
        CVennixDoc doc;
        // A block left from before must be gone after a refusal.
        doc.m_blocks.push_back(ImageBlock{}); // an earlier image is not kept
        doc.m_records = c.records;
        EXPECT_EQ(doc.BuildBlocks(), FALSE);
        EXPECT_TRUE(doc.m_blocks.empty());
        // Each refusal shows exactly one message, with only an OK button.
        EXPECT_EQ(prompter.m_messages,
                  (std::vector<ScriptedPrompter::Message>{{"Wrong S2 file structure!", MB_OK}}));
    }
}

TEST(OrderBlocksTest, TopPageLast) {
    const struct {
        const char* name;
        std::vector<S2Record> records;
        std::vector<Addr> order;
    } cases[] = {
        {"0xFF00 moves last",
         {Rec(0, 0x8000, 64), Rec(0, 0xFF00, 64), Rec(1, 0x8000, 64)},
         {{0, 0x8000}, {1, 0x8000}, {0, 0xFF00}}},
        {"several at 0xFF00: the first goes last, the others stay",
         {Rec(0, 0xFF00, 64), Rec(1, 0xFF00, 64), Rec(2, 0x1000, 64)},
         {{1, 0xFF00}, {2, 0x1000}, {0, 0xFF00}}},
        {"none at 0xFF00", {Rec(0, 0x100, 64), Rec(0, 0x0, 64)}, {{0, 0x100}, {0, 0x0}}},
        {"a single block stays", {Rec(0, 0xFF00, 64)}, {{0, 0xFF00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVennixDoc doc;
        doc.m_records = c.records;
        ASSERT_EQ(doc.BuildBlocks(), TRUE);
        doc.OrderBlocks();
        std::vector<Addr> got;
        for (const auto& b : doc.m_blocks)
            got.push_back({b.m_addrHigh, b.m_address});
        EXPECT_EQ(got, c.order);
    }
}

// Files that the copy-the-last-over-the-first scheme would lose data from: every
// S2 record's data must stand in the image once, the header's nowhere.
TEST(BuildImageTest, EveryKeptRecordOnceAndTheHeaderNowhere) {
    // The header's data must never reach any block's text.
    S2Record header = Header();
    header.m_count = 8;
    header.m_data = "DEADBEEF";
    const struct {
        const char* name;
        std::vector<S2Record> records;
    } cases[] = {
        {"S0 then ascending records ending in the top page",
         Cat(Cat({header}, Records(0, 0x8000, 20, 32)), Records(0, 0xFF00, 8, 32))},
        {"no S0 line", Cat(Records(0, 0x8000, 3, 32), Records(0, 0xFF00, 2, 32))},
        {"last record ends where the first S2 record begins (banked)",
         Cat(Cat({header}, Records(0, 0x8000, 4, 32)), Records(1, 0x7FC0, 2, 32))},
        {"a lone record", {Rec(0, 0x1234, 17)}},
    };
    // None of these S2 records starts in 0xF9E1..0xFDFE, so filter 1 removes only the header, and
    // every S2 byte must be found in memory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectGuard guard(1);
        CVennixDoc doc;
        doc.m_records = c.records;
        doc.RemoveProtectedRecords();
        ASSERT_EQ(doc.BuildBlocks(), TRUE);
        doc.OrderBlocks();
        const auto memory = Memory(doc.m_blocks);
        std::size_t dataBytes = 0;
        for (const auto& r : c.records) {
            if (r.m_type != "S2")
                continue;
            // An S2 record holds m_count - 4 data bytes.
            for (int i = 0; i < r.m_count - 4; ++i) {
                const auto it = memory.find((r.m_addrHigh << 16) + r.m_address + i);
                ASSERT_NE(it, memory.end());
                EXPECT_EQ(it->second, HexToByte(r.m_data.substr(2 * i, 2)));
            }
            dataBytes += r.m_count - 4;
        }
        std::size_t imageBytes = 0;
        std::string allText;
        for (const auto& b : doc.m_blocks) {
            imageBytes += b.m_length;
            allText += b.m_data.Str();
        }
        EXPECT_EQ(allText.find("DEADBEEF"), std::string::npos);
        EXPECT_LE(dataBytes, imageBytes);
        // Fill adds fewer than 64 bytes per block here. For example, the lone 17-byte record
        // becomes one 64-byte block, adding 47.
        EXPECT_LT(imageBytes - dataBytes, 64 * doc.m_blocks.size());
        // The top-page order is checked only when the input ends in the top page and there is more
        // than one block to reorder.
        if (doc.m_blocks.size() > 1 && c.records.back().m_address >= 0xFF00) {
            EXPECT_EQ(doc.m_blocks.back().m_address, 0xFF00);
        }
    }
}

TEST(BuildImageTest, EverythingInTheWindowLeavesNoRecord) {
    ProtectGuard guard(1);
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    // Both S2 records start in the window (0xFA00 in bank 0, 0xFC00 in bank 3). Once they and the
    // header are gone, nothing is left, and BuildBlocks refuses as it does for an empty file.
    doc.m_records = {Header(), Rec(0, 0xFA00, 32), Rec(3, 0xFC00, 32)};
    doc.RemoveProtectedRecords();
    EXPECT_EQ(doc.BuildBlocks(), FALSE);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Wrong S2 file structure!"});
}
