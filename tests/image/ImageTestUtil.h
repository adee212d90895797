// Helpers for the image tests: a temporary working directory, whole-file reads and
// writes, S2 lines with correct checksums, and records made in memory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ProtectFilter.h"
#include "image/S2Record.h"

namespace imagetest {

// A fresh directory made the current one for the life of the object.
class TempCwd {
  public:
    TempCwd() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "vennix-image-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = templ;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~TempCwd() {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;
    const std::filesystem::path& Dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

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

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    std::vector<std::uint8_t> body{
        static_cast<std::uint8_t>(data.size() + 4), static_cast<std::uint8_t>(addrHigh),
        static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : body)
        sum += b;
    body.push_back(static_cast<std::uint8_t>(~sum));
    return "S2" + Hex(body);
}

// `n` bytes that tell their origin: a seed, then counting.
inline std::vector<std::uint8_t> Bytes(int n, int seed) {
    std::vector<std::uint8_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed * 37 + i);
    return v;
}

// A record as the parser would make it from S2Line(addrHigh, address, Bytes(n, seed)).
inline S2Record Rec(int addrHigh, int address, int n, int seed = 1) {
    S2Record r;
    r.m_type = "S2";
    r.m_count = n + 4;
    r.m_addrHigh = addrHigh;
    r.m_address = address;
    r.m_data = Hex(Bytes(n, seed));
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
