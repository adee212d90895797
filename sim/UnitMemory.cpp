/*
 * Keeps the unit's memory as 256-byte pages in a map keyed by address >> 8, each page with a
 * bitset marking which of its bytes were written. Read, Ranges and BytesWritten only look at pages
 * that exist. WriteSRecords takes the runs from Ranges and reads their bytes back with Read.
 */
#include "sim/UnitMemory.h"

#include <algorithm>
#include <cstdio>

namespace {

// One S-record line: type, count, address of `addrBytes` bytes, data, checksum.
void WriteRecord(std::ostream& out, char type, std::uint32_t address, int addrBytes,
                 const std::uint8_t* data, std::size_t n) {
    // The count covers the address bytes, the data and the checksum byte; 32 data bytes with a
    // 3-byte address give 36 (0x24).
    const unsigned count = static_cast<unsigned>(addrBytes + n + 1);
    unsigned sum = count;
    char hex[3];
    out << 'S' << type;
    auto put = [&](unsigned byte) {
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFFu);
        out << hex;
    };
    put(count);
    for (int i = addrBytes - 1; i >= 0; --i) {
        const unsigned byte = (address >> (8 * i)) & 0xFFu;
        sum += byte;
        put(byte);
    }
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
        put(data[i]);
    }
    // The checksum is the one's complement of the low byte of the sum of count, address and data
    // bytes; put keeps only the low byte.
    put(~sum);
    out << '\n';
}

} // namespace

std::size_t UnitMemory::Write(std::uint32_t address, const std::uint8_t* data, std::size_t n) {
    std::size_t stored = 0;
    // Stops at the top of the 24-bit space: Write(0xFFFFFE, data, 4) stores 2 bytes and returns 2.
    for (; stored < n && address + stored < kSize; ++stored) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(stored);
        // operator[] creates a zero-filled page on the first write to it.
        Page& page = m_pages[a >> 8];
        page.data[a & 0xFF] = data[stored];
        page.written.set(a & 0xFF);
    }
    return stored;
}

std::optional<std::uint8_t> UnitMemory::Read(std::uint32_t address) const {
    const auto it = m_pages.find(address >> 8);
    if (it == m_pages.end() || !it->second.written.test(address & 0xFF))
        return std::nullopt;
    return it->second.data[address & 0xFF];
}

std::vector<UnitMemory::Range> UnitMemory::Ranges() const {
    std::vector<Range> ranges;
    for (const auto& [pageNo, page] : m_pages) {
        for (unsigned i = 0; i < 256; ++i) {
            if (!page.written.test(i))
                continue;
            const std::uint32_t a = (pageNo << 8) | i;
            // The map visits pages in ascending order, so a run carries across pages: 0x1FF and
            // 0x200 join into one range.
            if (!ranges.empty() && ranges.back().last + 1 == a)
                ranges.back().last = a;
            else
                ranges.push_back({a, a});
        }
    }
    return ranges;
}

std::size_t UnitMemory::BytesWritten() const {
    std::size_t n = 0;
    for (const auto& entry : m_pages)
        n += entry.second.written.count();
    return n;
}

void UnitMemory::WriteSRecords(std::ostream& out, const std::string& header) const {
    WriteRecord(out, '0', 0, 2, reinterpret_cast<const std::uint8_t*>(header.data()),
                header.size());
    std::uint8_t chunk[32];
    for (const Range& r : Ranges()) {
        std::uint32_t a = r.first;
        while (a <= r.last) {
            // Stop at the run's end or the next 32-byte boundary, whichever comes first.
            const std::uint32_t boundary = (a | 31u) + 1;
            const std::uint32_t end = std::min(r.last + 1, boundary);
            std::size_t n = 0;
            for (std::uint32_t b = a; b < end; ++b)
                chunk[n++] = *Read(b);
            WriteRecord(out, '2', a, 3, chunk, n);
            a = end;
        }
    }
    WriteRecord(out, '8', 0, 3, nullptr, 0);
}
