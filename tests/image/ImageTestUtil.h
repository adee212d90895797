// Helpers for the image tests: S2 lines with correct checksums, records made in
// memory, and the protection filter kept as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "image/ProtectFilter.h"
#include "image/S2Record.h"
#include "support/SRecords.h"

namespace imagetest {

// Keeps g_protectFilter as it was.
class ProtectGuard {
  public:
    explicit ProtectGuard(std::int32_t value) : m_saved(g_protectFilter) {
        g_protectFilter = value;
    }
    ~ProtectGuard() { g_protectFilter = m_saved; }

  private:
    std::int32_t m_saved;
};

inline std::string Hex(const std::vector<std::uint8_t>& bytes, bool lower = false) {
    static const char* upper = "0123456789ABCDEF";
    static const char* low = "0123456789abcdef";
    const char* d = lower ? low : upper;
    std::string s;
    for (auto b : bytes) {
        s.push_back(d[b >> 4]);
        s.push_back(d[b & 15]);
    }
    return s;
}

// A complete S2 line (checksum right) for `data` at addrHigh:address.
inline std::string S2Line(int addrHigh, int address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> addressAndData{static_cast<std::uint8_t>(addrHigh),
                                             static_cast<std::uint8_t>(address >> 8),
                                             static_cast<std::uint8_t>(address)};
    addressAndData.insert(addressAndData.end(), data.begin(), data.end());
    return SRecordLine("S2", addressAndData);
}

// `n` bytes that tell their origin: a seed, then counting.
inline std::vector<std::uint8_t> Bytes(int n, int seed) {
    std::vector<std::uint8_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed * 37 + i);
    return v;
}

// A text that lives as long as the test program: records view their data text.
inline std::string_view Keep(std::string text) {
    static std::deque<std::string> s_texts;
    return s_texts.emplace_back(std::move(text));
}

// A record as the parser would make it from S2Line(addrHigh, address, Bytes(n, seed)).
inline S2Record Rec(int addrHigh, int address, int n, int seed = 1) {
    S2Record r;
    r.m_type = "S2";
    r.m_count = n + 4;
    r.m_addrHigh = addrHigh;
    r.m_address = address;
    r.m_data = Keep(Hex(Bytes(n, seed)));
    return r;
}

inline S2Record Header() {
    S2Record r;
    r.m_type = "S0";
    r.m_count = 3;
    r.m_address = 0xFC;
    return r;
}

} // namespace imagetest
