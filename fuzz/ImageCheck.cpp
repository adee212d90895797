#include "fuzz/ImageCheck.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "image/ProtectFilter.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"

namespace {
std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex4(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04x", v & 0xFFFF);
    return t;
}

std::string CheckWritten(const CVennixDoc& doc) {
    const std::string bin = ReadAll(kBinImageName);
    const std::string txt = ReadAll(kTxtImageName);
    std::size_t pos = 0, line = 0, packets = 0;
    long long announced = 0;
    while (pos < bin.size()) {
        if (pos + 7 > bin.size())
            return "packet header cut short in tmp.bin";
        auto at = [&](std::size_t i) {
            return static_cast<unsigned>(static_cast<std::uint8_t>(bin[pos + i]));
        };
        const unsigned n = at(5) << 8 | at(6);
        const unsigned length = at(0) << 8 | at(1);
        if (length != n + 7 || n % 64 != 0 || n > 512)
            return "bad packet header in tmp.bin at " + std::to_string(pos);
        if (pos + 7 + n > bin.size())
            return "packet announces more bytes than tmp.bin holds";
        const std::size_t eol = txt.find('\n', line);
        if (eol == std::string::npos)
            return "tmp.txt has fewer lines than tmp.bin has packets";
        const std::string expect = Hex4(length) + "-";
        if (txt.compare(line, expect.size(), expect) != 0 || eol - line != 18 + 2 * n)
            return "tmp.txt line does not match its packet";
        line = eol + 1;
        pos += 7 + n;
        announced += n;
        ++packets;
    }
    if (line != txt.size())
        return "tmp.txt has more lines than tmp.bin has packets";
    if (packets != doc.m_blocks.size() || packets == 0)
        return "packet count differs from the image";
    long long recordBytes = 0;
    for (const S2Record& r : doc.m_records)
        recordBytes += r.m_count - 4;
    if (announced < recordBytes || announced >= recordBytes + 64 * static_cast<long long>(packets))
        return "image does not hold the records' data bytes";
    return "";
}
} // namespace

std::string CheckImageInput(const std::uint8_t* data, std::size_t size) {
    static const std::set<std::string> kKnown = {"Wrong S2 file structure!", "Read S2 file error!"};
    {
        std::ofstream out("fuzz-input.s2", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::int32_t saved = g_protectFilter;
    std::string problem;
    for (std::int32_t filter : {1, 0}) {
        g_protectFilter = filter;
        ::unlink(kTxtImageName);
        ::unlink(kBinImageName);
        ScriptedPrompter prompter;
        ScopedPrompter installed(prompter);
        CVennixDoc doc;
        if (doc.OnOpenDocument("fuzz-input.s2")) {
            if (!prompter.m_messages.empty())
                problem = "a message on success: " + prompter.m_messages.front().text;
            else
                problem = CheckWritten(doc);
        } else if (prompter.m_messages.size() != 1 ||
                   !kKnown.count(prompter.m_messages.front().text)) {
            problem = "unexpected messages on failure";
        } else if (::access(kBinImageName, F_OK) == 0) {
            problem = "tmp.bin written by a failed open";
        }
        if (!problem.empty()) {
            problem += filter ? " (protection on)" : " (protection off)";
            break;
        }
    }
    g_protectFilter = saved;
    for (const char* name : {"fuzz-input.s2", kTxtImageName, kBinImageName})
        ::unlink(name);
    return problem;
}
