// The image reader: loads the whole packet image file (tmp.bin) into one buffer
// for a transfer. The view calls it when a transfer starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using ImageBuffer = std::unique_ptr<std::uint8_t[]>;

// Reads the whole file at `path` into a new buffer stored in `image` and returns
// its length in bytes. An empty file gives 0 with no message. On any file error it
// shows "Read BIN file data error!" and returns 0 (`image` is then null).
std::int32_t LoadImage(const std::string& path, ImageBuffer& image);
