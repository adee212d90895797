/*
 * Runs the document's S2 reader, image builder and both image writers on an input held in memory
 * and compares the outcome with a separate model of the same rules. MakeModel parses the text into
 * kept records and merged blocks and builds the expected tmp.txt and tmp.bin. CheckPackets tests
 * the written packets' structure against the bytes the kept records place. CheckOnce compares
 * success, messages and both outputs byte for byte. CheckImageInput runs CheckOnce with the global
 * protection filter on, repeats it with the filter off only when the window dropped a record, and
 * restores the filter. The static document, sinks, model and memory list are shared between calls,
 * so calls must not run at the same time.
 */
#include "fuzz/ImageCheck.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "image/ImageSink.h"
#include "image/Packet.h"
#include "image/ProtectFilter.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"

namespace {
// The only message a failed open may show; CheckOnce compares it with the shown text exactly.
constexpr const char* kWrongStructure = "Wrong S2 file structure!";

// The model: the rules of the reader and the builder, written plainly.
int Digit(char c) {
    // Maps a hex digit of either case to 0..15; any other character gives -1, which Pair turns
    // into 0.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads two characters as one byte, high digit first: "1A" gives 26. A pair with any non-hex
// character reads as 0, so bad characters never stop the model; they only change values.
int Pair(char a, char b) {
    const int h = Digit(a), l = Digit(b);
    return h < 0 || l < 0 ? 0 : h * 16 + l;
}

// One parsed S0 or S2 line. count, addrHigh and the 16-bit address come from the pairs at offsets
// 2, 4 and 6 to 9, and data views the input text from offset 10, so a Record must not outlive that
// text.
struct Record {
    bool header;
    int count, addrHigh, address;
    std::string_view data;
};

// A run of kept records that becomes one packet; after padding, length includes the fill.
struct Block {
    int addrHigh, address, length, fill;
    std::size_t first, last; // its records: kept[first, last)
};

// ok is true only when the model accepts the input; txt and bin then hold the expected tmp.txt and
// tmp.bin contents.
struct Model {
    bool ok = false;
    bool windowed = false; // the protection window took out a record
    std::vector<Record> kept;
    std::vector<Block> blocks;
    std::string txt, bin;
};

// Fills `m`, which keeps its memory from input to input.
void MakeModel(std::string_view text, bool protect, Model& m) {
    // The same Model is reused, so every part is reset; a rejected input returns with ok false and
    // the lists possibly half filled.
    m.ok = m.windowed = false;
    m.kept.clear();
    m.blocks.clear();
    m.txt.clear();
    m.bin.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        // Only a line ended by '\n' loses a trailing '\r'; a last line without a newline keeps it.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Parsing stops at the first line that is not S0 or S2, including an empty line, so
        // whatever follows is ignored rather than rejected.
        if (line.size() < 2 || line[0] != 'S' || (line[1] != '0' && line[1] != '2'))
            break;
        // One over-long S0 or S2 line rejects the whole input.
        if (line.size() > kMaxS2LineLength)
            return;
        // A field past the end of the line reads as 0: a bare "S2" line gets count 0 and is
        // rejected by the count check below, while an S0 line of any content is dropped unchecked.
        auto field = [&](std::size_t i) {
            return i + 2 <= line.size() ? Pair(line[i], line[i + 1]) : 0;
        };
        Record r{line[1] == '0', field(2), field(4), field(6) * 256 + field(8), {}};
        // Data is 2*(count-4) characters from offset 10, so count covers the three address bytes,
        // the data and one trailing byte that is not read. Example: count 0x14 takes 32
        // characters. substr stops at the line end, so a short line gives short data, which the
        // size check rejects.
        if (2 * r.count - 8 > 0 && line.size() > 10)
            r.data = line.substr(10, static_cast<std::size_t>(2 * r.count - 8));
        if (r.header)
            continue;
        // The window tests only the 16-bit address, not addrHigh. A dropped record marks the model
        // windowed, and CheckImageInput then repeats the check with protection off.
        if (protect && r.address >= 0xF9E1 && r.address <= 0xFDFE) {
            m.windowed = true;
            continue;
        }
        m.kept.push_back(r);
    }
    // With no kept S2 record (only S0 lines, or every record in the window) the input is rejected.
    if (m.kept.empty())
        return;
    // Every kept record needs count >= 4 and exactly its announced number of data characters; one
    // bad record rejects the whole input.
    for (const Record& r : m.kept)
        if (r.count < 4 || r.data.size() != 2 * static_cast<std::size_t>(r.count - 4))
            return;

    // A record joins the last block only when it starts where the previous record ended, has the
    // same addrHigh and keeps the sum within kMaxPacketData. Example: 16 bytes at 0x8000, then 16
    // at 0x8010, give one block of 32 bytes.
    int next = -1;
    for (std::size_t i = 0; i < m.kept.size(); ++i) {
        const Record& r = m.kept[i];
        const int n = r.count - 4;
        Block* b = m.blocks.empty() ? nullptr : &m.blocks.back();
        if (b && r.address == next && r.addrHigh == b->addrHigh &&
            b->length + n <= kMaxPacketData) {
            b->length += n;
            b->last = i + 1;
        } else {
            m.blocks.push_back({r.addrHigh, r.address, n, 0, i, i + 1});
        }
        // next is not wrapped at 0x10000, so a record that ends at the top of a page never
        // continues into a record at address 0.
        next = r.address + n;
    }
    for (Block& b : m.blocks) {
        // Pads each block to a multiple of 64: length 32 gets fill 32, length 64 gets 0, and an
        // empty block stays at 0.
        b.fill = (64 - b.length % 64) % 64;
        b.length += b.fill;
    }
    // Only the first block at exactly 0xFF00 moves to the end, whatever its addrHigh; the other
    // blocks keep their order.
    for (std::size_t i = 0; i < m.blocks.size(); ++i)
        if (m.blocks[i].address == 0xFF00) {
            Block top = m.blocks[i];
            m.blocks.erase(m.blocks.begin() + static_cast<std::ptrdiff_t>(i));
            m.blocks.push_back(top);
            break;
        }
    for (const Block& b : m.blocks) {
        // Each field is written as lowercase hex of the given width from its low bits, followed by
        // '-': 5+3+5+5 gives the 18 characters that CheckPackets expects before the data.
        for (auto [value, digits] : {std::pair{b.length + kPacketHeaderSize, 4},
                                     {b.addrHigh, 2},
                                     {b.address, 4},
                                     {b.length, 4}}) {
            for (int d = digits - 1; d >= 0; --d)
                m.txt += "0123456789abcdef"[(value >> (4 * d)) & 0xF];
            m.txt += '-';
        }
        // The seven binary header bytes are total length, addrHigh, address and data length,
        // big-endian; the cast keeps the low byte of each value.
        for (int v : {(b.length + kPacketHeaderSize) >> 8, b.length + kPacketHeaderSize, b.addrHigh,
                      b.address >> 8, b.address, b.length >> 8, b.length})
            m.bin.push_back(static_cast<char>(v));
        for (std::size_t k = b.first; k < b.last; ++k) {
            const std::string_view data = m.kept[k].data;
            // tmp.txt gets the data text as read, with its case and any non-hex characters, while
            // tmp.bin gets the decoded bytes, where non-hex pairs become 0.
            m.txt += data;
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                m.bin.push_back(static_cast<char>(Pair(data[i], data[i + 1])));
        }
        // Fill is written as 'F' characters in the text and as 0xFF bytes in the binary.
        m.txt.append(2 * static_cast<std::size_t>(b.fill), 'F');
        m.txt += '\n';
        m.bin.append(static_cast<std::size_t>(b.fill), '\xFF');
    }
    m.ok = true;
}

// Properties of the packets that hold whatever the model says.
std::string CheckPackets(std::string_view bin, std::string_view txt, const Model& m) {
    // Every byte a kept record puts at a 24-bit address, as (address << 8 | byte).
    static std::vector<std::uint32_t> s_memory;
    // Static, so its storage is kept from input to input. The 16-bit part wraps within its page.
    // Sorting the packed values groups all entries of one address, and there are several when
    // records overlap.
    s_memory.clear();
    for (const Record& r : m.kept)
        for (int i = 0; i < r.count - 4; ++i)
            s_memory.push_back(
                static_cast<std::uint32_t>(((r.addrHigh << 16) + ((r.address + i) & 0xFFFF)) << 8 |
                                           Pair(r.data[2 * i], r.data[2 * i + 1])));
    std::sort(s_memory.begin(), s_memory.end());
    std::size_t pos = 0, line = 0, packets = 0;
    bool topPage = false;
    int lastAddress = -1;
    while (pos < bin.size()) {
        // Every length comes from the decoded header, so a bad packet stops the walk with a
        // message before anything is read past the buffer.
        if (pos + kPacketHeaderSize > bin.size())
            return "packet header cut short in tmp.bin";
        auto at = [&](std::size_t i) {
            return static_cast<int>(static_cast<std::uint8_t>(bin[pos + i]));
        };
        const PacketHeader header =
            PacketHeader::Decode(reinterpret_cast<const std::uint8_t*>(bin.data() + pos));
        const int n = header.dataLength;
        // A packet is accepted only with agreeing length fields and data that is a multiple of 64
        // and at most kMaxPacketData bytes.
        if (!header.LengthsAgree() || n % 64 != 0 || n > kMaxPacketData)
            return "bad packet header in tmp.bin at " + std::to_string(pos);
        if (pos + static_cast<std::size_t>(header.Size()) > bin.size())
            return "packet announces more bytes than tmp.bin holds";
        const int addrHigh = header.addrHigh, address = header.address;
        auto it = s_memory.end();
        std::uint32_t last = 0;
        // Each data byte must be one that some kept record places at the same 24-bit address, or
        // 0xFF fill.
        for (int i = 0; i < n; ++i) {
            const int value = at(static_cast<std::size_t>(kPacketHeaderSize + i));
            const auto where =
                static_cast<std::uint32_t>((addrHigh << 16) + ((address + i) & 0xFFFF));
            // Addresses rise within a packet (but for a wrap): walk on from the last.
            if (i == 0 || where < last)
                it = std::lower_bound(s_memory.begin(), s_memory.end(), where << 8);
            last = where;
            while (it != s_memory.end() && (*it >> 8) < where)
                ++it;
            bool fromInput = false;
            // Overlapping records can give one address several bytes; a match with any of them is
            // enough.
            for (auto v = it; v != s_memory.end() && (*v >> 8) == where && !fromInput; ++v)
                fromInput = static_cast<int>(*v & 0xFF) == value;
            if (!fromInput && value != 0xFF)
                return "a data byte of tmp.bin is no kept record's byte at its address";
        }
        const std::size_t eol = txt.find('\n', line);
        // Each packet needs its own tmp.txt line of 18 header characters plus two per data byte; a
        // 64-byte packet needs 146.
        if (eol == std::string_view::npos || eol - line != 18 + 2 * static_cast<std::size_t>(n))
            return "tmp.txt line does not match its packet";
        // If any packet sits at 0xFF00, the final packet must be at that address too.
        topPage = topPage || address == 0xFF00;
        lastAddress = address;
        line = eol + 1;
        pos += static_cast<std::size_t>(header.Size());
        ++packets;
    }
    if (line != txt.size())
        return "tmp.txt has more lines than tmp.bin has packets";
    // An accepted open must produce at least one packet.
    if (packets == 0)
        return "an image without packets";
    if (topPage && lastAddress != 0xFF00)
        return "the block at 0xFF00 is not last";
    return "";
}

// One open of `input` on `doc`; returns the first disagreement with the model, or "". `windowed`
// reports whether the model dropped a record to the window.
std::string CheckOnce(CVennixDoc& doc, std::string_view input, bool protect, bool& windowed) {
    static MemorySink s_txt, s_bin;
    // The sinks are static and cleared so that output from the previous input cannot remain in
    // this one.
    s_txt.Clear();
    s_bin.Clear();
    // What is made here is freed here too, or libFuzzer suspects a leak in every run.
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    // The steps stop at the first failure, so a failed read leaves both sinks empty.
    const bool opened = doc.ReadS2Text(InputText(std::string(input))) && doc.BuildImage() &&
                        doc.WriteTxtImage(s_txt) && doc.WriteBinImage(s_bin);
    static Model s_model;
    const Model& model = s_model;
    MakeModel(input, protect, s_model);
    windowed = model.windowed;
    // The open's outcome must agree with the model's verdict in both directions.
    if (opened != model.ok)
        return opened ? "an open the model refuses succeeded" : "an open the model takes failed";
    if (!opened) {
        // A failed open must show exactly one message, the structure error, and must write no
        // binary.
        if (prompter.m_messages.size() != 1 || prompter.m_messages[0].text != kWrongStructure)
            return "not the one message \"Wrong S2 file structure!\" on failure";
        if (!s_bin.Text().empty())
            return "tmp.bin written by a failed open";
        return "";
    }
    // A successful open may show no message at all.
    if (!prompter.m_messages.empty())
        return "a message on success: " + prompter.m_messages.front().text;
    // The structural checks run before the byte comparison, so a mismatch is reported by its first
    // broken property.
    if (std::string problem = CheckPackets(s_bin.Text(), s_txt.Text(), model); !problem.empty())
        return problem;
    if (s_txt.Text() != model.txt)
        return "tmp.txt differs from the model's";
    if (s_bin.Text() != model.bin)
        return "tmp.bin differs from the model's";
    return "";
}
} // namespace

std::string CheckImageInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The global filter is saved here and restored at the end, so the check leaves the setting as
    // it found it.
    const std::int32_t saved = g_protectFilter;
    std::string problem;
    // One document for every open, as the application has: each open starts from
    // what the last one left (and no memory is allocated anew for its lists).
    static CVennixDoc s_doc;
    CVennixDoc& doc = s_doc;
    // Protection on runs first; the global filter and the model's protect flag must agree in each
    // pass.
    for (std::int32_t filter : {1, 0}) {
        g_protectFilter = filter;
        bool windowed = false;
        problem = CheckOnce(doc, input, filter == 1, windowed);
        if (!problem.empty()) {
            problem += filter ? " (protection on)" : " (protection off)";
            break;
        }
        if (!windowed)
            break; // without protection the same records would give the same image
    }
    g_protectFilter = saved;
    return problem;
}
