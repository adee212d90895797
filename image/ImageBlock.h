// One packet of the packet image and the ordered list of them. The image builder
// makes the blocks from the record list; the image writers turn each block into a
// line of tmp.txt and a packet of tmp.bin.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "image/Packet.h" // kPacketHeaderSize, kMaxPacketData
#include "image/S2Record.h"

// A block's data as hex text: the data texts of its records joined, then the fill,
// "FF" per byte. A block the builder makes does not copy its records' texts (half a
// million of them in a large file): it refers to its records, which follow one
// another in the document's record list and stay there as long as the block. A
// block made from a text of its own (tests) holds that text.
class BlockText {
  public:
    BlockText() = default;
    BlockText(std::string text) : m_own(std::move(text)), m_size(m_own.size()) {}
    BlockText(const char* text) : BlockText(std::string(text)) {}

    // Appends the data text of `record`, which must be the record right after the
    // last one appended, in the same list.
    void AppendRecord(const S2Record& record) {
        if (m_nRecords == 0)
            m_pFirst = &record;
        ++m_nRecords;
        m_size += record.m_data.size();
    }
    // Appends `chars` characters F.
    void AppendFill(std::size_t chars) {
        m_nFill += chars;
        m_size += chars;
    }

    // Characters in all.
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Calls f(std::string_view) for the pieces of the text, in order.
    template <class F> void ForEachPiece(F&& f) const {
        if (!m_own.empty())
            f(std::string_view(m_own));
        for (std::size_t i = 0; i < m_nRecords; ++i)
            f(m_pFirst[i].m_data);
        for (std::size_t left = m_nFill; left > 0;) {
            const std::size_t n = left < kFill.size() ? left : kFill.size();
            f(kFill.substr(0, n));
            left -= n;
        }
    }
    // The first record the text refers to, or nullptr.
    const S2Record* FirstRecord() const { return m_nRecords ? m_pFirst : nullptr; }

    // The whole text as one string.
    std::string Str() const {
        std::string s;
        s.reserve(m_size);
        ForEachPiece([&s](std::string_view piece) { s += piece; });
        return s;
    }
    operator std::string() const { return Str(); }
    friend bool operator==(const BlockText& a, std::string_view b) { return a.Str() == b; }
    friend std::ostream& operator<<(std::ostream& os, const BlockText& t) { return os << t.Str(); }

  private:
    // The most fill a block takes is 63 bytes.
    static constexpr std::string_view kFill =
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

    std::string m_own;
    const S2Record* m_pFirst = nullptr;
    std::size_t m_nRecords = 0;
    std::size_t m_nFill = 0;
    std::size_t m_size = 0;
};

class ImageBlock {
  public:
    ImageBlock() = default;
    virtual ~ImageBlock() = default;
    ImageBlock(const ImageBlock&) = default;
    ImageBlock(ImageBlock&&) noexcept = default;
    ImageBlock& operator=(const ImageBlock&) = default;
    ImageBlock& operator=(ImageBlock&&) noexcept = default;

    std::int32_t m_packetLength = 0; // m_length + 7 once the block is closed
    std::int32_t m_addrHigh = 0;     // address bits 23-16 of the first record
    std::int32_t m_address = 0;      // address bits 15-0 of the first data byte
    std::int32_t m_length = 0;       // data bytes: a multiple of 64, at most 512, once closed
    BlockText m_data;                // data as hex text; the fill is written "FF" per byte
};

// The document's image: one block per packet, in the order they are sent.
using PacketImage = std::vector<ImageBlock>;

// The largest data length of a block: what one packet carries.
inline constexpr std::int32_t kMaxBlockLength = kMaxPacketData;
inline constexpr std::int32_t kFillGranule = 64;

// The top page of the 16-bit space: the block that begins there is sent last.
inline constexpr std::int32_t kTopPageAddress = 0xFF00;
