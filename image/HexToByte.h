// Hex text to bytes. The reader parses the fields of an S2 line with it and the
// binary image writer turns the image text into packet bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hex {
// Value of each character as a hex digit (either case), or -1 for anything else.
inline constexpr std::array<std::int8_t, 256> kDigitValue = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        t[c] = static_cast<std::int8_t>(c - 'A' + 10);
        t[c + ('a' - 'A')] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    return t;
}();

// The byte of the pair (hi, lo); 0 when either is not a hex digit.
inline std::uint8_t PairToByte(char hi, char lo) {
    const int h = kDigitValue[static_cast<unsigned char>(hi)];
    const int l = kDigitValue[static_cast<unsigned char>(lo)];
    return (h | l) < 0 ? 0 : static_cast<std::uint8_t>(h * 16 + l);
}

// Converts `pairs` character pairs from `text` to bytes as PairToByte does, 16
// pairs at a time where the processor allows (the binary writer's inner loop).
void PairsToBytes(const char* text, std::size_t pairs, std::uint8_t* out);
} // namespace hex

// Returns the byte of a text of exactly two hex digits (either case); 0 for any
// other text (wrong length, a character that is not a digit).
inline std::uint8_t HexToByte(std::string_view text) {
    return text.size() == 2 ? hex::PairToByte(text[0], text[1]) : 0;
}
