/*
 * Checks the seven-byte packet header and the image check built on it: encoding and decoding
 * round-trip through the big-endian fields, Size is taken from the data length alone, and packets
 * made by MakePacket pass PacketImageFault.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "image/Packet.h"
#include "support/Bytes.h"
#include "support/Packets.h"

namespace {

struct HeaderCase {
    const char* name;
    std::uint32_t address24;
    std::uint16_t dataLength;
    Bytes wire; // the header as it stands in tmp.bin
};

TEST(PacketHeaderTest, EncodesAndDecodesTheBigEndianFields) {
    // Each wire header is a 2-byte packet length, a 3-byte address and a 2-byte data length; 64
    // bytes at 008000 gives 00 47 (7 + 64 = 71), then 00 80 00, then 00 40.
    const std::vector<HeaderCase> cases{
        {"64 bytes at 008000", 0x008000, 64, {0x00, 0x47, 0x00, 0x80, 0x00, 0x00, 0x40}},
        {"512 bytes at 1F8200", 0x1F8200, 512, {0x02, 0x07, 0x1F, 0x82, 0x00, 0x02, 0x00}},
        {"vector page", 0x00FF00, 256, {0x01, 0x07, 0x00, 0xFF, 0x00, 0x01, 0x00}},
        {"no data at FFFFFF", 0xFFFFFF, 0, {0x00, 0x07, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PacketHeader header = PacketHeader::For(c.address24, c.dataLength);
        Bytes encoded(kPacketHeaderSize);
        header.Encode(encoded.data());
        EXPECT_EQ(encoded, c.wire);

        const PacketHeader decoded = PacketHeader::Decode(c.wire.data());
        EXPECT_EQ(decoded, header);
        EXPECT_EQ(decoded.Address24(), c.address24);
        EXPECT_EQ(decoded.Size(), kPacketHeaderSize + c.dataLength);
        EXPECT_TRUE(decoded.LengthsAgree());
    }
}

TEST(PacketHeaderTest, SizeFollowsTheDataLengthNotTheLengthField) {
    const std::array<std::uint8_t, 7> wire{0x00, 0x09, 0x00, 0x80, 0x00, 0x00, 0x40};
    const PacketHeader h = PacketHeader::Decode(wire.data());
    // The length field says 9 but Size is 7 + 0x40 = 71, so the two fields disagree.
    EXPECT_EQ(h.packetLength, 9);
    EXPECT_EQ(h.Size(), 71);
    EXPECT_FALSE(h.LengthsAgree());
}

TEST(PacketImageFaultTest, AcceptsWhatTheImageBuilderWrites) {
    // A zero-length packet sits among the others and must not count as a fault.
    const Bytes image = Concat({MakePacket(0x8000, 512), MakePacket(0x8200, 64),
                                MakePacket(0x9000, 0), MakePacket(0xFF00, 256)});
    EXPECT_EQ(PacketImageFault(image.data(), static_cast<std::int32_t>(image.size())), "");
}

} // namespace
