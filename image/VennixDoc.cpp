#include "image/VennixDoc.h"

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "image/HexToByte.h"
#include "image/ImageLock.h"
#include "image/ProtectFilter.h"
#include "platform/MessageBox.h"

namespace {
constexpr const char* kWrongStructure = "Wrong S2 file structure!";
// How far ahead of the parse the text is fetched into the cache.
constexpr std::size_t kPrefetchAhead = 4096;
// Record lists smaller than this grow as they go.
constexpr std::size_t kReserveFrom = 4096;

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

// The first LF among the `n` characters at `p`, or nullptr; reads nothing at or
// beyond `end`. Lines are short: inline 16 at a time, not a library call per line.
const char* FindNewline(const char* p, std::size_t n, const char* end) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i < n && p + i + 16 <= end; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            return at < n ? p + at : nullptr;
        }
    }
#endif
    return i < n ? static_cast<const char*>(std::memchr(p + i, '\n', n - i)) : nullptr;
}

bool IsRecordStart(std::string_view rest) {
    return rest.size() >= 2 && rest[0] == 'S' && (rest[1] == '0' || rest[1] == '2');
}

// Writes `value` in lower-case hex with at least `width` digits, as "%0<width>x";
// returns the end.
char* PutHex(char* out, std::int32_t value, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char tmp[8];
    int n = 0;
    auto v = static_cast<std::uint32_t>(value);
    do {
        tmp[n++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = tmp[--n];
    return out;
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
    if (!BuildImage())
        return FALSE;
    if (!WriteTxtImage())
        return FALSE;
    if (!WriteBinImage(kBinImageName))
        return FALSE;
    return TRUE;
}

BOOL CVennixDoc::BuildImage() {
    RemoveProtectedRecords();
    if (!BuildBlocks())
        return FALSE;
    OrderBlocks();
    return TRUE;
}

BOOL CVennixDoc::ReadS2File(const std::string& path) {
    m_nRecordsRead = 0;
    InputText text;
    try {
        text = InputText::Open(path);
    } catch (const FileError&) {
        AfxMessageBox("Read S2 file error!", MB_OK);
        return FALSE;
    }
    return ReadS2Text(std::move(text));
}

BOOL CVennixDoc::ReadS2Text(InputText text) {
    // The records view the text they were read from: both go together.
    m_blocks.clear();
    m_records.clear();
    m_source = std::move(text);
    const BOOL ok = ParseSource();
    m_nRecordsRead = m_records.size();
    return ok;
}

BOOL CVennixDoc::ParseSource() {
    const std::string_view all = m_source.Text();
    const char* p = all.data();
    const char* const end = p + all.size();
    m_source.BeginPass();
    bool reserved = false;
    try {
        while (p < end) {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            if (!IsRecordStart(rest))
                break; // not accepted, whatever its length: reading stops here
            // Room for the longest line, a CR and the LF.
            const std::size_t window = std::min(rest.size(), kMaxS2LineLength + 2);
            // The text comes from memory, not from the cache: ask for it a little ahead.
            __builtin_prefetch(p + kPrefetchAhead);
            const char* nl = FindNewline(p, window, end);
            std::string_view line = rest;
            if (nl) {
                line = rest.substr(0, static_cast<std::size_t>(nl - p));
                if (line.back() == '\r')
                    line.remove_suffix(1);
            }
            if (line.size() > kMaxS2LineLength) {
                m_source.EndPass();
                AfxMessageBox(kWrongStructure, MB_OK);
                return FALSE;
            }
            if (!reserved && line.starts_with("S2")) {
                // Lines of one file are mostly of one length: room for all at once,
                // so that a large list is not copied as it grows. Only a hint: if the
                // room cannot be had, the list grows as it goes.
                const std::size_t estimate = rest.size() / (line.size() + 1);
                if (estimate > kReserveFrom)
                    try {
                        m_records.reserve(m_records.size() + estimate + 16);
                        AdviseHugePages(m_records.data(), m_records.capacity() * sizeof(S2Record));
                    } catch (const std::bad_alloc&) {
                    }
                reserved = true;
            }
            if (!ParseS2Line(m_records.emplace_back(), line)) {
                m_records.pop_back();
                break;
            }
            p = nl ? nl + 1 : end;
            m_source.Release(p);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for the list: as for a line the parser could not take,
        // reading stops and the open goes on with the records before it.
        AfxMessageBox(kWrongStructure, MB_OK);
    }
    m_source.EndPass();
    return TRUE;
}

BOOL CVennixDoc::ParseS2Line(S2Record& record, std::string_view line) {
    record.m_type = Sub(line, 0, 2);
    if (!IsRecordStart(line))
        return FALSE;
    // The pair at `i`, as HexToByte of the two characters there: 0 where the line
    // holds fewer.
    const std::size_t n = line.size();
    const char* const c = line.data();
    auto pair = [c, n](std::size_t i) -> std::int32_t {
        return i + 2 <= n ? hex::PairToByte(c[i], c[i + 1]) : 0;
    };
    record.m_count = pair(2);
    record.m_addrHigh = pair(4);
    record.m_address = pair(6) * 256 + pair(8);
    const int dataChars = 2 * record.m_count - 8;
    record.m_data =
        dataChars > 0 ? Sub(line, 10, static_cast<std::size_t>(dataChars)) : std::string_view{};
    record.m_checksum = pair(2 * static_cast<std::size_t>(record.m_count) + 2);
    return TRUE;
}

void CVennixDoc::RemoveProtectedRecords() {
    m_blocks.clear(); // they refer to the records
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
    block.m_data = BlockText();
    block.m_data.AppendRecord(record);
}

void CVennixDoc::FillBlock(ImageBlock& block) {
    const std::int32_t r = block.m_length % kFillGranule;
    if (r == 0)
        return;
    const std::int32_t k = kFillGranule - r;
    block.m_data.AppendFill(2 * static_cast<std::size_t>(k));
    block.m_length += k;
    block.m_packetLength += k;
}

BOOL CVennixDoc::BuildBlocks() {
    m_blocks.clear();
    auto refuse = [this] {
        m_blocks.clear();
        AfxMessageBox(kWrongStructure, MB_OK);
        return FALSE;
    };
    if (m_records.empty() || !IsWellFormed(m_records.front()))
        return refuse();

    auto close = [this](ImageBlock& block) {
        block.m_packetLength = block.m_length + kPacketHeaderSize;
        FillBlock(block);
        m_blocks.push_back(std::move(block));
    };
    ImageBlock block;
    StartBlock(block, m_records.front());
    std::int32_t next = block.m_address + block.m_length;
    for (auto r = m_records.begin() + 1; r != m_records.end(); ++r) {
        if (!IsWellFormed(*r))
            return refuse();
        const std::int32_t n = r->m_count - 4;
        // A record on another address-high byte belongs to another bank of memory,
        // even where its 16-bit address goes on from the block's.
        if (r->m_address == next && r->m_addrHigh == block.m_addrHigh &&
            block.m_length + n <= kMaxBlockLength) {
            block.m_length += n;
            block.m_data.AppendRecord(*r);
        } else {
            close(block);
            StartBlock(block, *r);
        }
        next = r->m_address + n;
    }
    close(block);
    return TRUE;
}

void CVennixDoc::OrderBlocks() {
    auto top = std::find_if(m_blocks.begin(), m_blocks.end(),
                            [](const ImageBlock& b) { return b.m_address == kTopPage; });
    if (top != m_blocks.end())
        std::rotate(top, top + 1, m_blocks.end());
}

void CVennixDoc::PutTxt(ImageSink& out) {
    m_source.BeginPass();
    for (const ImageBlock& b : m_blocks) {
        // "%04x-%02x-%04x-%04x-" (each field at most 8 digits)
        char* const begin = out.Room(4 * 9);
        char* h = begin;
        h = PutHex(h, b.m_packetLength, 4);
        *h++ = '-';
        h = PutHex(h, b.m_addrHigh, 2);
        *h++ = '-';
        h = PutHex(h, b.m_address, 4);
        *h++ = '-';
        h = PutHex(h, b.m_length, 4);
        *h++ = '-';
        out.Advance(static_cast<std::size_t>(h - begin));
        b.m_data.ForEachPiece([&out](std::string_view piece) { out.Write(piece); });
        out.Write("\n", 1);
        if (const S2Record* first = b.m_data.FirstRecord())
            m_source.Release(first->m_data.data());
    }
    m_source.EndPass();
}

void CVennixDoc::PutBin(ImageSink& out) {
    // Nothing malformed may reach the unit: check every block before anything is written.
    if (!std::all_of(m_blocks.begin(), m_blocks.end(),
                     [](const ImageBlock& b) { return IsWellFormed(b); }))
        throw FileError("malformed block", 0);
    m_source.BeginPass();
    for (const ImageBlock& b : m_blocks) {
        // The header fields fit their widths (checked), so the header text's pairs
        // are the fields' bytes, big-endian.
        auto* const packet =
            reinterpret_cast<std::uint8_t*>(out.Room(kPacketHeaderSize + kMaxBlockLength));
        packet[0] = static_cast<std::uint8_t>(b.m_packetLength >> 8);
        packet[1] = static_cast<std::uint8_t>(b.m_packetLength);
        packet[2] = static_cast<std::uint8_t>(b.m_addrHigh);
        packet[3] = static_cast<std::uint8_t>(b.m_address >> 8);
        packet[4] = static_cast<std::uint8_t>(b.m_address);
        packet[5] = static_cast<std::uint8_t>(b.m_length >> 8);
        packet[6] = static_cast<std::uint8_t>(b.m_length);
        std::uint8_t* data = packet + kPacketHeaderSize;
        char carry = 0; // the first character of a pair split between two pieces
        b.m_data.ForEachPiece([&data, &carry](std::string_view piece) {
            if (piece.empty())
                return;
            if (carry) {
                *data++ = hex::PairToByte(carry, piece.front());
                piece.remove_prefix(1);
                carry = 0;
            }
            hex::PairsToBytes(piece.data(), piece.size() / 2, data);
            data += piece.size() / 2;
            if (piece.size() % 2 != 0)
                carry = piece.back();
        });
        out.Advance(static_cast<std::size_t>(data - packet));
        if (const S2Record* first = b.m_data.FirstRecord())
            m_source.Release(first->m_data.data());
    }
    m_source.EndPass();
}

BOOL CVennixDoc::WriteTxtImage() {
    try {
        ReplacingFile file(kTxtImageName);
        PutTxt(file);
        file.Commit();
    } catch (const FileError&) {
        AfxMessageBox("Write TXT data error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CVennixDoc::WriteTxtImage(ImageSink& out) {
    try {
        PutTxt(out);
    } catch (const FileError&) {
        AfxMessageBox("Write TXT data error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CVennixDoc::WriteBinImage(const std::string& path) {
    try {
        ReplacingFile file(path);
        PutBin(file);
        file.Commit();
    } catch (const FileError&) {
        AfxMessageBox("Write BIN file error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CVennixDoc::WriteBinImage(ImageSink& out) {
    try {
        PutBin(out);
    } catch (const FileError&) {
        AfxMessageBox("Write BIN file error!", MB_OK);
        return FALSE;
    }
    return TRUE;
}
