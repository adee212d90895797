// The packet as it stands in tmp.bin and goes over the line: a 7-byte header of
// big-endian fields (packet length, address bits 23-16, address bits 15-0, data
// length N), then N data bytes. The transfer engine walks the image with it, the
// simulated unit reads the host's packets with it, the fuzz check verifies written
// images with it; PacketImageFault is the check the engine runs before it sends.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int32_t kPacketHeaderSize = 7;
// The most data bytes one packet carries.
inline constexpr std::int32_t kMaxPacketData = 512;
inline constexpr std::int32_t kMaxPacketSize = kPacketHeaderSize + kMaxPacketData;

struct PacketHeader {
    std::uint16_t packetLength = 0; // the whole packet, header included
    std::uint8_t addrHigh = 0;      // address bits 23-16
    std::uint16_t address = 0;      // address bits 15-0
    std::uint16_t dataLength = 0;   // N

    // Reads the header from the first kPacketHeaderSize bytes at `p`.
    static constexpr PacketHeader Decode(const std::uint8_t* p) {
        return {Be16(p), p[2], Be16(p + 3), Be16(p + 5)};
    }

    // Writes the header to the first kPacketHeaderSize bytes at `p`.
    constexpr void Encode(std::uint8_t* p) const {
        p[0] = static_cast<std::uint8_t>(packetLength >> 8);
        p[1] = static_cast<std::uint8_t>(packetLength);
        p[2] = addrHigh;
        p[3] = static_cast<std::uint8_t>(address >> 8);
        p[4] = static_cast<std::uint8_t>(address);
        p[5] = static_cast<std::uint8_t>(dataLength >> 8);
        p[6] = static_cast<std::uint8_t>(dataLength);
    }

    // The header of a well-formed packet of `n` data bytes at the 24-bit `address24`.
    static constexpr PacketHeader For(std::uint32_t address24, std::uint16_t n) {
        return {static_cast<std::uint16_t>(kPacketHeaderSize + n),
                static_cast<std::uint8_t>(address24 >> 16), static_cast<std::uint16_t>(address24),
                n};
    }

    constexpr std::uint32_t Address24() const {
        return static_cast<std::uint32_t>(addrHigh) << 16 | address;
    }
    // The bytes the packet takes in the image and on the line, judged by its data
    // length (the engine never reads the length field).
    constexpr std::int32_t Size() const { return kPacketHeaderSize + dataLength; }
    // The length field agrees with the data length.
    constexpr bool LengthsAgree() const { return packetLength == Size(); }

    bool operator==(const PacketHeader&) const = default;

  private:
    static constexpr std::uint16_t Be16(const std::uint8_t* p) {
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
};

// Checks that `image` holds packets laid end to end: each with a complete header, a
// data length of at most kMaxPacketData, a packet length equal to data length +
// header, and the last packet ending exactly at `length`. Returns "" for a
// well-formed image, otherwise a short description of the first fault for the user.
std::string PacketImageFault(const std::uint8_t* image, std::int32_t length);
