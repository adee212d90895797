// The check behind the image fuzz target, shared with the test that replays the
// seed corpus: runs the whole open sequence on an input as an S2 file and checks
// what it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `data` to "fuzz-input.s2" in the current directory, opens it with
// protection on and off, and checks each result: on success every packet of tmp.bin
// holds exactly the bytes it announces (length field = data length + 7, data a
// multiple of 64 up to 512), tmp.txt has one matching line per packet and the
// image holds the kept records' data bytes plus less than 64 fill bytes per
// packet; on failure exactly one known message was shown and tmp.bin is not
// there. The three files are removed afterwards. Returns "" when all holds, else
// what went wrong.
std::string CheckImageInput(const std::uint8_t* data, std::size_t size);
