// The fixed bytes the client puts on the line, written out byte for byte. Every other
// test takes them from flash/Packets.h; this one holds them to the loader's protocol.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "flash/Packets.h"
#include "support/Bytes.h"

namespace {

// Bytes from hexadecimal pairs separated by blanks.
Bytes Hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

template <std::size_t N> Bytes Sent(const std::array<std::uint8_t, N>& constant) {
    return Bytes(constant.begin(), constant.end());
}

TEST(PacketsTest, FixedPacketsAreTheLoadersBytes) {
    const Bytes entry = Hex("4B 58 36 34 0D"); // "KX64\r"
    const Bytes end = Hex("00 05 45 4F 46");   // length 5, "EOF"
    const Bytes vectorPage = Hex(
        // header: length 263, address 00 FF00, 256 data bytes
        "01 07 00 FF 00 01 00 "
        // FF00
        "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        "A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7 "
        // FF80
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F "
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F "
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F "
        "C2 71 C2 40 C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F "
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F "
        "C2 3F C2 3F C2 0D C1 DB C2 3F C2 3F C2 3F C2 3F "
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 87 C2 75 "
        "C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F FA 00");

    ASSERT_EQ(vectorPage.size(), 263u);
    EXPECT_EQ(Sent(kEntryCommand), entry);
    EXPECT_EQ(Sent(EndPacket), end);
    EXPECT_EQ(Sent(VectorPagePacket), vectorPage);
}

} // namespace
