// One accepted line of an S2 file, as the document's reader parsed it. The reader
// fills the document's record list with these; the image builder turns them into
// blocks. Data stays hexadecimal text, exactly as it stood in the line.
//
// A 16 MiB firmware file has half a million records, so the record is kept small:
// the type is held in place, the data text is a view into the file's text (which
// the document holds as long as its records), and there is no virtual destructor,
// which nothing here needs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// The record type of a line: its first two characters, fewer when the line is shorter.
// Compares and converts like a string ("S0", "S2").
class RecordType {
  public:
    RecordType() = default;
    RecordType(std::string_view text) { Assign(text); }
    RecordType(const char* text) { Assign(text); }
    RecordType(const std::string& text) { Assign(text); }
    // In place: the parser sets half a million of them.
    RecordType& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    RecordType& operator=(const char* text) { return *this = std::string_view(text); }
    RecordType& operator=(const std::string& text) { return *this = std::string_view(text); }

    std::string_view View() const { return {m_chars, m_size}; }
    operator std::string_view() const { return View(); }
    operator std::string() const { return std::string(View()); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char* c_str() const { return m_chars; }

    friend bool operator==(const RecordType& a, std::string_view b) { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& os, const RecordType& t) {
        return os << t.View();
    }

  private:
    void Assign(std::string_view text) {
        m_size = static_cast<unsigned char>(text.size() < 2 ? text.size() : 2);
        m_chars[0] = m_size > 0 ? text[0] : '\0';
        m_chars[1] = m_size > 1 ? text[1] : '\0';
    }

    char m_chars[3] = {}; // always ends in a NUL, for c_str()
    unsigned char m_size = 0;
};

// The longest line the reader takes. An S2 record is at most 514 characters; a
// longer line is no record and makes the open fail (a device such as /dev/zero
// would otherwise fill the memory with one endless line).
inline constexpr std::size_t kMaxS2LineLength = 4096;

class S2Record {
  public:
    RecordType m_type;           // "S0" or "S2" (the first two characters of the line)
    std::int32_t m_count = 0;    // bytes after the count: 3 address bytes, data, checksum
    std::int32_t m_addrHigh = 0; // address bits 23-16
    std::int32_t m_address = 0;  // address bits 15-0
    std::string_view m_data;     // data as hex text, nominally 2 x (m_count - 4) characters
    std::int32_t m_checksum = 0; // stored, never checked
};
