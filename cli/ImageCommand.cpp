// `vennix-cli image`: opens an S2 file as File > Open does, in the current
// directory, and prints a short summary of the packet image it wrote.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "image/ImageLock.h"
#include "image/ProtectFilter.h"
#include "image/VennixDoc.h"
#include "protection/ProtectionMode.h"

namespace {
// Formats an address as "0x" followed by at least six uppercase hex digits, zero-padded: 0x12345
// prints as "0x012345".
std::string Hex24(std::int64_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06llX", static_cast<long long>(address));
    return text;
}

// The byte count is the sum of each block's m_packetLength. The ranges come from m_addrHigh,
// m_address and m_length, so the two figures measure different things.
void PrintSummary(const CVennixDoc& doc, std::ostream& out) {
    std::int64_t binBytes = 0;
    for (const ImageBlock& b : doc.m_blocks)
        binBytes += b.m_packetLength;
    out << "records read:    " << doc.m_nRecordsRead << "\n"
        << "records kept:    " << doc.m_records.size() << "\n"
        << "protection:      " << (g_protectFilter == 1 ? "on" : "off") << "\n"
        << "packets:         " << doc.m_blocks.size() << "\n"
        << "bytes in " << kBinImageName << ": " << binBytes << "\n"
        << "address ranges (in packet order, fill included):\n";
    // Packets that follow one another in the image and in memory make one range.
    std::size_t i = 0;
    while (i < doc.m_blocks.size()) {
        const ImageBlock& first = doc.m_blocks[i];
        // The full address is m_addrHigh shifted left 16 bits plus m_address: m_addrHigh 1 with
        // m_address 0x2000 gives 0x12000.
        const std::int64_t start = (std::int64_t{first.m_addrHigh} << 16) + first.m_address;
        std::int64_t end = start + first.m_length;
        // Grows the range while each next block starts exactly at the current exclusive end. A gap
        // or a backward jump starts a new range, even if a later block would fill it. On exit, i
        // is the first unjoined block, where the outer loop resumes.
        for (++i; i < doc.m_blocks.size(); ++i) {
            const ImageBlock& b = doc.m_blocks[i];
            if ((std::int64_t{b.m_addrHigh} << 16) + b.m_address != end)
                break;
            end += b.m_length;
        }
        // end is exclusive, so the upper bound shown is end - 1: blocks at 0x1000 with lengths
        // 0x80 and 0x80 print "0x001000-0x0010FF  256 bytes".
        out << "  " << Hex24(start) << "-" << Hex24(end - 1) << "  " << (end - start) << " bytes\n";
    }
}
} // namespace

// Arguments are checked in order, so "--help" prints help only when no earlier argument was
// already rejected: "--bogus --help" gives the unknown-option error.
int RunImageCommand(const std::vector<std::string>& args, std::ostream& out) {
    std::string path;
    std::string dir;
    const std::string* password = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            PrintCommandHelp("image", out);
            return kExitOk;
        }
        if (a == "--dir") {
            if (i + 1 >= args.size())
                return UsageError("image", "--dir needs a value");
            dir = args[++i];
        } else if (a == "--password") {
            if (i + 1 >= args.size())
                return UsageError("image", "--password needs a value");
            password = &args[++i];
        } else if (a.empty() || (a[0] == '-' && a != "-")) {
            return UsageError("image", "unknown option '" + a + "'");
        } else if (!path.empty()) {
            return UsageError("image", "one FILE.s2 only, not '" + path + "' and '" + a + "'");
        } else {
            path = a;
        }
    }
    if (path.empty())
        return UsageError("image", "no FILE.s2 given");
    // Runs before the lock is taken, so the lock belongs to DIR. EnterWorkDirectory also makes a
    // relative path absolute first, so it still names the same file.
    if (!dir.empty())
        if (const std::string error = EnterWorkDirectory(dir, path); !error.empty())
            return UsageError("image", error);
    ImageLock lock; // refused at once, before the password or the file is looked at
    if (!lock.Acquire())
        return kExitBusy;
    int protectionOn = 1;
    // A wrong password returns kExitFailure here, whereas the flash command answers it with
    // kExitUsage.
    if (password && !EndProtection(*password, protectionOn))
        return kExitFailure;
    CVennixDoc doc;
    if (!doc.OnOpenDocument(path))
        return kExitFailure;
    PrintSummary(doc, out);
    return kExitOk;
}
