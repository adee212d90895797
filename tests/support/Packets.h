// The loader's wire bytes as tests build them: image packets with any address and
// data (and, to test the checks, a wrong length field), and the fixed entry command,
// vector page and end packet of flash/Packets.h as Bytes.
#pragma once

#include <cstdint>

#include "flash/Packets.h"
#include "support/Bytes.h"

// One image packet: length (N + 7, or `lengthField` when not negative), address, N,
// then the N bytes of `data`.
inline Bytes MakePacket(std::uint32_t address, const Bytes& data, int lengthField = -1) {
    const unsigned n = static_cast<unsigned>(data.size());
    const unsigned length = lengthField >= 0 ? static_cast<unsigned>(lengthField) : n + 7;
    Bytes p;
    p.reserve(7 + data.size());
    for (unsigned v : {length >> 8, length, address >> 16, address >> 8, address, n >> 8, n})
        p.push_back(static_cast<std::uint8_t>(v));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// One image packet of `n` data bytes counting up from `seed`.
inline Bytes MakePacket(std::uint32_t address, int n, std::uint8_t seed = 1) {
    return MakePacket(address, Pattern(static_cast<std::size_t>(n), seed));
}

inline Bytes EntryCommandBytes() {
    return Bytes(kEntryCommand.begin(), kEntryCommand.end());
}
inline Bytes VectorPageBytes() {
    return Bytes(VectorPagePacket.begin(), VectorPagePacket.end());
}
// The vector page packet's 256 data bytes: what the unit echoes for it.
inline Bytes VectorData() {
    return Bytes(VectorPagePacket.begin() + kPacketHeaderSize, VectorPagePacket.end());
}
inline Bytes EndPacketBytes() {
    return Bytes(EndPacket.begin(), EndPacket.end());
}
