/*
 * Walks a packet image header by header and returns a description of the first malformed packet
 * for the user. It returns an empty string when every packet is complete and the last one ends
 * exactly at `length`.
 */
#include "image/Packet.h"

#include <cstdio>

std::string PacketImageFault(const std::uint8_t* image, std::int32_t length) {
    char text[160];
    std::int32_t at = 0;
    for (int packet = 1; at < length; ++packet) {
        const std::int32_t left = length - at;
        if (left < kPacketHeaderSize) {
            std::snprintf(text, sizeof text,
                          "packet %d at byte %ld is cut short: %ld bytes left, a header needs %d",
                          packet, long{at}, long{left}, int{kPacketHeaderSize});
            return text;
        }
        const PacketHeader h = PacketHeader::Decode(image + at);
        // This is tested before the fit, so an oversized announced length is reported as such and
        // not as a shortage of bytes.
        if (h.dataLength > kMaxPacketData) {
            std::snprintf(text, sizeof text,
                          "packet %d at byte %ld announces %d data bytes, more than %d", packet,
                          long{at}, int{h.dataLength}, int{kMaxPacketData});
            return text;
        }
        if (h.Size() > left) {
            std::snprintf(text, sizeof text,
                          "packet %d at byte %ld needs %d bytes, only %ld are left", packet,
                          long{at}, int{h.Size()}, long{left});
            return text;
        }
        if (!h.LengthsAgree()) {
            std::snprintf(text, sizeof text,
                          "packet %d at byte %ld gives its length as %d, its header and %d data "
                          "bytes make %d",
                          packet, long{at}, int{h.packetLength}, int{h.dataLength}, int{h.Size()});
            return text;
        }
        // `Size()` was checked against `left` above, so `at` never passes `length`, and a
        // well-formed image ends the loop with `at == length`.
        at += h.Size();
    }
    return {};
}
