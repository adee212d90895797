// Helpers shared by the flash tests: a fresh temporary working directory for the
// files the transfer writes (tmp.bin, Recv.txt), packet building, file reading.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptedUnit.h"

// Runs the test in a new temporary directory; goes back and removes it after.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vennix-flash-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
};

// One image packet: header (length N + 7, address, N) and N data bytes, data byte i
// being (seed + i) & 0xFF.
inline Bytes MakePacket(std::uint32_t address, int n, std::uint8_t seed = 1) {
    Bytes p{static_cast<std::uint8_t>((n + 7) >> 8),
            static_cast<std::uint8_t>(n + 7),
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
    for (int i = 0; i < n; ++i)
        p.push_back(static_cast<std::uint8_t>(seed + i));
    return p;
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The receive log's text for `bytes` logged in one transfer.
inline std::string LogText(const Bytes& bytes) {
    std::string text = "<00000> ";
    char piece[32];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned c = static_cast<unsigned>(i + 1);
        if (c % 16)
            std::snprintf(piece, sizeof piece, "%02x ", bytes[i]);
        else
            std::snprintf(piece, sizeof piece, "%02x\n<%05x> ", bytes[i], c);
        text += piece;
    }
    return text;
}
