// The image reader: loads the whole packet image file (tmp.bin) into one buffer
// for a transfer. The view calls it when a transfer starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using ImageBuffer = std::unique_ptr<std::uint8_t[]>;

// Reads the whole file at `path` into a new buffer stored in `image` and returns
// its length in bytes. An empty file gives 0 with no message. On any file error, and
// for anything but a regular file (a FIFO, a device, a directory), it shows "Read
// BIN file data error!" and returns 0 (`image` is then null). `failed`, when given,
// tells the two zeros apart: true after the message.
std::int32_t LoadImage(const std::string& path, ImageBuffer& image, bool* failed = nullptr);
