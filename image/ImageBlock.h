// One packet of the packet image and the ordered list of them. The image builder
// makes the blocks from the record list; the image writers turn each block into a
// line of tmp.txt and a packet of tmp.bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Packet.h" // kPacketHeaderSize, kMaxPacketData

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
    std::string m_data;              // data as hex text; the fill is written "FF" per byte
};

// The document's image: one block per packet, in the order they are sent.
using PacketImage = std::vector<ImageBlock>;

// The largest data length of a block: what one packet carries.
inline constexpr std::int32_t kMaxBlockLength = kMaxPacketData;
inline constexpr std::int32_t kFillGranule = 64;

// The top page of the 16-bit space: the block that begins there is sent last.
inline constexpr std::int32_t kTopPageAddress = 0xFF00;
