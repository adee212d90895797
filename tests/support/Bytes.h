// Byte strings as tests build and compare them: what goes over the line, image files,
// echoes. Pattern gives data that tells its origin, so that a byte out of place shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The parts one after the other.
inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `n` bytes counting from `first` in steps of `step` (modulo 256).
inline Bytes Pattern(std::size_t n, unsigned first, unsigned step = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(first + step * i);
    return b;
}
