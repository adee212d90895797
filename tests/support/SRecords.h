// S-record lines as tests write them into the files the image builder reads: any
// type, with the count and checksum computed, hex digits in upper case, no line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `type` ("S0", "S2", "S8" ...), the count, `addressAndData`, the checksum.
inline std::string SRecordLine(std::string_view type,
                               const std::vector<std::uint8_t>& addressAndData) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line(type);
    unsigned sum = 0;
    const auto put = [&line, &sum](std::uint8_t b) {
        line += kDigits[b >> 4];
        line += kDigits[b & 0x0F];
        sum += b;
    };
    put(static_cast<std::uint8_t>(addressAndData.size() + 1));
    for (const std::uint8_t b : addressAndData)
        put(b);
    put(static_cast<std::uint8_t>(~sum));
    return line;
}
