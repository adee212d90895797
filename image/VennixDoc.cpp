#include "image/VennixDoc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "image/FileIo.h"
#include "image/HexToByte.h"
#include "image/ImageLock.h"
#include "image/ProtectFilter.h"
#include "platform/MessageBox.h"

namespace {
constexpr const char* kWrongStructure = "Wrong S2 file structure!";
constexpr std::size_t kReadChunk = 256 * 1024;

constexpr std::int32_t kWindowFirst = kProtectWindowFirst;
constexpr std::int32_t kWindowLast = kProtectWindowLast;
constexpr std::int32_t kTopPage = kTopPageAddress;

// Asks the kernel to back a large buffer with huge pages: half a million records
// otherwise cost as many page faults as the parsing itself. Only a hint.
void AdviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The part of `s` from `pos` for up to `len` characters; empty beyond the end.
std::string_view Sub(std::string_view s, std::size_t pos, std::size_t len) {
    return pos >= s.size() ? std::string_view{} : s.substr(pos, len);
}

// Appends `value` in lower-case hex with at least `width` digits, as "%0<width>x".
void AppendHex(std::string& out, std::int32_t value, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char tmp[8];
    int n = 0;
    auto v = static_cast<std::uint32_t>(value);
    do {
        tmp[n++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(tmp[--n]);
}

// The header text of a block's packet: "%04x%02x%04x%04x" (with `sep` between the
// fields and after the last one when it is not 0).
void AppendHeaderText(std::string& out, const ImageBlock& b, char sep) {
    AppendHex(out, b.m_packetLength, 4);
    if (sep)
        out.push_back(sep);
    AppendHex(out, b.m_addrHigh, 2);
    if (sep)
        out.push_back(sep);
    AppendHex(out, b.m_address, 4);
    if (sep)
        out.push_back(sep);
    AppendHex(out, b.m_length, 4);
    if (sep)
        out.push_back(sep);
}

// Converts hex text to bytes two characters at a time; a lone last character gives 0.
std::size_t TextToBytes(std::string_view text, std::uint8_t* out) {
    const std::size_t pairs = text.size() / 2;
    hex::PairsToBytes(text.data(), pairs, out);
    if (text.size() % 2 != 0) {
        out[pairs] = 0;
        return pairs + 1;
    }
    return pairs;
}

// A block gives a well-formed packet when its header fields fit their widths and
// its text holds exactly the bytes its length announces.
bool IsWellFormed(const ImageBlock& b) {
    return b.m_length >= 0 && b.m_length <= kMaxBlockLength &&
           b.m_packetLength == b.m_length + kPacketHeaderSize && b.m_addrHigh >= 0 &&
           b.m_addrHigh <= 0xFF && b.m_address >= 0 && b.m_address <= 0xFFFF &&
           b.m_data.size() == 2 * static_cast<std::size_t>(b.m_length);
}

// A record the builder can take: it carries its address bytes and checksum and
// its data field holds every byte its count announces.
bool IsWellFormed(const S2Record& r) {
    return r.m_count >= 4 && r.m_data.size() == 2 * static_cast<std::size_t>(r.m_count - 4);
}
} // namespace

BOOL CVennixDoc::OnOpenDocument(const std::string& path) {
    ImageLock lock; // no other Vennix rewrites or reads this directory's image meanwhile
    if (!lock.Acquire())
        return FALSE;
    if (const int error = CheckReadable(path); error != 0) {
        AfxMessageBox("Cannot open file " + path + ": " + std::strerror(error), MB_OK);
        return FALSE;
    }
    if (!ReadS2File(path))
        return FALSE;
    RemoveProtectedRecords();
    if (!BuildBlocks())
        return FALSE;
    OrderBlocks();
    if (!WriteTxtImage())
        return FALSE;
    if (!WriteBinImage(kBinImageName))
        return FALSE;
    return TRUE;
}

BOOL CVennixDoc::ReadS2File(const std::string& path) {
    m_nRecordsRead = 0;
    try {
        InputFile file(path);
        m_records.clear();

        bool reserved = false;
        // Appends the record of one line; false when reading stops there. The line
        // is parsed in place at the end of the list, which saves a copy per record.
        auto addLine = [&](std::string_view line) {
            if (!reserved && line.starts_with("S2")) {
                // Lines of one file are mostly of one length: room for all at once.
                // Only a hint: if the room cannot be had, the list grows as it goes.
                const auto estimate = static_cast<std::size_t>(file.Size()) / (line.size() + 1);
                try {
                    m_records.reserve(m_records.size() + estimate + 16);
                    AdviseHugePages(m_records.data(), m_records.capacity() * sizeof(S2Record));
                } catch (const std::bad_alloc&) {
                }
                reserved = true;
            }
            if (!ParseS2Line(m_records.emplace_back(), line)) {
                m_records.pop_back();
                return false;
            }
            return true;
        };

        std::vector<char> chunk(kReadChunk);
        std::string carry; // a line that runs across chunks
        bool stopped = false;
        while (!stopped) {
            const std::size_t n = file.Read(chunk.data(), chunk.size());
            if (n == 0)
                break;
            const char* p = chunk.data();
            const char* const end = p + n;
            while (p < end) {
                const auto* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
                if (!nl) {
                    carry.append(p, end);
                    break;
                }
                std::string_view line(p, nl - p);
                if (!carry.empty()) {
                    carry.append(p, nl);
                    line = carry;
                }
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                const bool accepted = addLine(line);
                carry.clear();
                p = nl + 1;
                if (!accepted) {
                    stopped = true;
                    break;
                }
            }
        }
        if (!stopped && !carry.empty())
            addLine(carry);
    } catch (const FileError&) {
        m_nRecordsRead = m_records.size();
        AfxMessageBox("Read S2 file error!", MB_OK);
        return FALSE;
    } catch (const std::bad_alloc&) {
        // Out of memory for the list: as for a line the parser could not take,
        // reading stops and the open goes on with the records before it.
        AfxMessageBox(kWrongStructure, MB_OK);
    }
    m_nRecordsRead = m_records.size();
    return TRUE;
}

BOOL CVennixDoc::ParseS2Line(S2Record& record, std::string_view line) {
    record.m_type = Sub(line, 0, 2);
    if (record.m_type != "S0" && record.m_type != "S2")
        return FALSE;
    try {
        record.m_count = HexToByte(Sub(line, 2, 2));
        record.m_addrHigh = HexToByte(Sub(line, 4, 2));
        record.m_address = HexToByte(Sub(line, 6, 2)) * 256 + HexToByte(Sub(line, 8, 2));
        const int dataChars = 2 * record.m_count - 8;
        record.m_data.assign(dataChars > 0 ? Sub(line, 10, static_cast<std::size_t>(dataChars))
                                           : std::string_view{});
        record.m_checksum =
            HexToByte(Sub(line, 2 * static_cast<std::size_t>(record.m_count) + 2, 2));
    } catch (const std::bad_alloc&) {
        AfxMessageBox(kWrongStructure, MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CVennixDoc::RemoveProtectedRecords() {
    const bool protect = g_protectFilter == 1;
    std::erase_if(m_records, [protect](const S2Record& r) {
        // The header never reaches the image; see the open sequence.
        if (r.m_type == "S0")
            return true;
        return protect && r.m_address >= kWindowFirst && r.m_address <= kWindowLast;
    });
}

void CVennixDoc::StartBlock(ImageBlock& block, const S2Record& record) {
    block.m_packetLength = 4;
    block.m_addrHigh = record.m_addrHigh;
    block.m_address = record.m_address;
    block.m_length = record.m_count - 4;
    block.m_data = record.m_data;
}

void CVennixDoc::FillBlock(ImageBlock& block) {
    const std::int32_t r = block.m_length % kFillGranule;
    if (r == 0)
        return;
    const std::int32_t k = kFillGranule - r;
    block.m_data.append(2 * static_cast<std::size_t>(k), 'F');
    block.m_length += k;
    block.m_packetLength += k;
}

BOOL CVennixDoc::BuildBlocks() {
    m_blocks.clear();
    if (m_records.empty() || !std::all_of(m_records.begin(), m_records.end(),
                                          [](const S2Record& r) { return IsWellFormed(r); })) {
        AfxMessageBox(kWrongStructure, MB_OK);
        return FALSE;
    }
    // Each block takes at least one record; the room is only touched as it is used.
    m_blocks.reserve(m_records.size());

    const std::size_t count = m_records.size();
    std::size_t i = 0;
    while (i < count) {
        // Find the run of records that merge into this block, to size its text once.
        std::int32_t length = m_records[i].m_count - 4;
        std::int32_t next = m_records[i].m_address + length;
        std::size_t j = i + 1;
        for (; j < count; ++j) {
            const S2Record& r = m_records[j];
            const std::int32_t n = r.m_count - 4;
            if (r.m_address != next || length + n > kMaxBlockLength)
                break;
            length += n;
            next = r.m_address + n;
        }
        const std::int32_t filled = (length + kFillGranule - 1) / kFillGranule * kFillGranule;

        ImageBlock block;
        block.m_data.reserve(2 * static_cast<std::size_t>(filled));
        StartBlock(block, m_records[i]);
        for (std::size_t k = i + 1; k < j; ++k) {
            block.m_length += m_records[k].m_count - 4;
            block.m_data += m_records[k].m_data;
        }
        block.m_packetLength = block.m_length + kPacketHeaderSize;
        FillBlock(block);
        m_blocks.push_back(std::move(block));
        i = j;
    }
    return TRUE;
}

void CVennixDoc::OrderBlocks() {
    auto top = std::find_if(m_blocks.begin(), m_blocks.end(),
                            [](const ImageBlock& b) { return b.m_address == kTopPage; });
    if (top != m_blocks.end())
        std::rotate(top, top + 1, m_blocks.end());
}

BOOL CVennixDoc::WriteTxtImage() {
    try {
        ReplacingFile file(kTxtImageName);
        std::string header;
        for (const ImageBlock& b : m_blocks) {
            header.clear();
            AppendHeaderText(header, b, '-');
            file.Write(header);
            file.Write(b.m_data);
            file.Write("\n", 1);
        }
        file.Commit();
    } catch (const FileError&) {
        AfxMessageBox("Write TXT data error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CVennixDoc::WriteBinImage(const std::string& path) {
    try {
        // Nothing malformed may reach the unit: check every block before the file exists.
        if (!std::all_of(m_blocks.begin(), m_blocks.end(),
                         [](const ImageBlock& b) { return IsWellFormed(b); }))
            throw FileError("malformed block", 0);
        ReplacingFile file(path);
        std::uint8_t packet[kPacketHeaderSize + kMaxBlockLength + 1];
        std::string header;
        for (const ImageBlock& b : m_blocks) {
            header.clear();
            AppendHeaderText(header, b, 0);
            std::size_t n = TextToBytes(header, packet);
            n += TextToBytes(b.m_data, packet + n);
            file.Write(packet, n);
        }
        file.Commit();
    } catch (const FileError&) {
        AfxMessageBox("Write BIN file error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}
