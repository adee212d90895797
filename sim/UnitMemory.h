// The simulated unit's memory: a sparse 24-bit address space that remembers which
// bytes were written. The loader simulation writes every packet into it; at exit the
// simulator saves it as S2 records so a technician (or srec_cat) can inspect what the
// unit would now hold.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class UnitMemory {
  public:
    static constexpr std::uint32_t kSize = 0x1000000; // 24-bit addresses

    // One run of written addresses, both ends included.
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
        bool operator==(const Range&) const = default;
    };

    // Stores `n` bytes from `address` on; later writes overwrite earlier ones. Bytes
    // that would fall past 0xFFFFFF are not stored. Returns how many were stored.
    std::size_t Write(std::uint32_t address, const std::uint8_t* data, std::size_t n);

    // The byte at `address`, or nothing when it was never written.
    std::optional<std::uint8_t> Read(std::uint32_t address) const;

    // The written addresses as maximal runs, lowest first.
    std::vector<Range> Ranges() const;
    std::size_t BytesWritten() const;

    // Writes an S0 header, S2 records of at most 32 data bytes covering exactly the
    // written bytes (records do not cross 32-byte boundaries), and an S8 line.
    void WriteSRecords(std::ostream& out, const std::string& header) const;

  private:
    struct Page {
        std::array<std::uint8_t, 256> data{};
        std::bitset<256> written;
    };
    std::map<std::uint32_t, Page> m_pages; // keyed by address >> 8
};
