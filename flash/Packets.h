// The fixed bytes of the wire protocol with the unit's loader: the entry command of
// the handshake, the vector page packet that opens every data phase, and the end
// packet that closes a good one. The handshake and the transfer engine send them; the
// simulated unit keeps its own copy of what it expects.
#pragma once

#include <array>
#include <cstdint>

#include "image/Packet.h"

// "KX64\r", no terminating zero on the wire.
inline constexpr std::array<std::uint8_t, 5> kEntryCommand{'K', 'X', '6', '4', '\r'};

// 00 05 'E' 'O' 'F': its own length, then the letters; nothing is awaited after it.
inline constexpr std::array<std::uint8_t, 5> EndPacket{0x00, 0x05, 0x45, 0x4F, 0x46};

inline constexpr std::uint32_t kVectorPageAddress = 0x00FF00;
inline constexpr std::uint16_t kVectorPageData = 256;
inline constexpr int kVectorPagePacketSize = kPacketHeaderSize + kVectorPageData;

namespace detail {
constexpr std::array<std::uint8_t, kVectorPagePacketSize> MakeVectorPagePacket() {
    std::array<std::uint8_t, kVectorPagePacketSize> p{};
    PacketHeader::For(kVectorPageAddress, kVectorPageData).Encode(p.data());
    std::uint8_t* d = p.data() + kPacketHeaderSize; // data for FF00..FFFF
    for (int i = 0x00; i < 0x0F; ++i)
        d[i] = 0xFF;
    d[0x0F] = 0xFE;
    for (int i = 0x10; i < 0x80; ++i)
        d[i] = 0xA7;
    for (int i = 0x80; i < 0x100; i += 2) {
        d[i] = 0xC2;
        d[i + 1] = 0x3F;
    }
    auto word = [d](int offset, std::uint8_t hi, std::uint8_t lo) {
        d[offset] = hi;
        d[offset + 1] = lo;
    };
    word(0xB0, 0xC2, 0x71);
    word(0xB2, 0xC2, 0x40);
    word(0xD4, 0xC2, 0x0D);
    word(0xD6, 0xC1, 0xDB);
    word(0xEC, 0xC2, 0x87);
    word(0xEE, 0xC2, 0x75);
    word(0xFE, 0xFA, 0x00);
    return p;
}
} // namespace detail

// The first packet of every data phase: the vector page at 0xFF00, 256 data bytes.
inline constexpr std::array<std::uint8_t, kVectorPagePacketSize> VectorPagePacket =
    detail::MakeVectorPagePacket();
