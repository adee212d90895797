// One accepted line of an S2 file, as the document's reader parsed it. The reader
// fills the document's record list with these; the image builder turns them into
// blocks. Data stays hexadecimal text, exactly as it stood in the line.
#pragma once

#include <cstdint>
#include <string>

class S2Record {
  public:
    S2Record() = default;
    virtual ~S2Record() = default;
    S2Record(const S2Record&) = default;
    S2Record(S2Record&&) noexcept = default;
    S2Record& operator=(const S2Record&) = default;
    S2Record& operator=(S2Record&&) noexcept = default;

    std::string m_type;          // "S0" or "S2" (the first two characters of the line)
    std::int32_t m_count = 0;    // bytes after the count: 3 address bytes, data, checksum
    std::int32_t m_addrHigh = 0; // address bits 23-16
    std::int32_t m_address = 0;  // address bits 15-0
    std::string m_data;          // data as hex text, nominally 2 x (m_count - 4) characters
    std::int32_t m_checksum = 0; // stored, never checked
};
