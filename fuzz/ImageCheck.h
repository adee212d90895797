// The check behind the image fuzz target, shared with the test that replays its
// corpus: runs the open's reader, builder and writers on an input held in memory,
// with tmp.txt and tmp.bin going to buffers, and checks what they made against a
// plain model of the rules written here on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads `data` as the text of an S2 file with protection on, and again with
// protection off on the same document when the window took a record out, and
// checks each result. On success: every packet of tmp.bin is well formed (length field = data
// length + 7, data a multiple of 64 up to 512) and holds only bytes of the kept S2
// records at their addresses, or 0xFF fill; nothing of an S0 line; the first block
// at 0xFF00 is last; tmp.txt has one matching line per packet; and both files equal
// the model's, byte for byte. On failure: exactly the one message the model expects
// and nothing in tmp.bin. Returns "" when all holds, else what went wrong.
std::string CheckImageInput(const std::uint8_t* data, std::size_t size);
