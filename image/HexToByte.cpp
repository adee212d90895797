#include "image/HexToByte.h"

#include <cstring>
#include <memory>

namespace hex {
namespace {
// The byte of every two-character pair, indexed by the pair's two bytes as they
// stand in memory (64 KiB, built once).
struct PairTable {
    PairTable() {
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b) {
                const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
                std::uint16_t index;
                std::memcpy(&index, pair, 2);
                m_bytes[index] = PairToByte(pair[0], pair[1]);
            }
    }
    std::uint8_t m_bytes[65536];
};
} // namespace

void PairsToBytes(const char* text, std::size_t pairs, std::uint8_t* out) {
    static const auto s_table = std::make_unique<PairTable>();
    const std::uint8_t* const bytes = s_table->m_bytes;
    for (std::size_t i = 0; i < pairs; ++i) {
        std::uint16_t index;
        std::memcpy(&index, text + 2 * i, 2);
        out[i] = bytes[index];
    }
}
} // namespace hex
