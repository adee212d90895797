// The packet image files: both formats byte for byte, and the open sequence's
// failure paths (earlier files stay whole).
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/FileIo.h"
#include "image/VennixDoc.h"
#include "platform/ScriptedPrompter.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace imagetest;

namespace {
// Turns the bytes read back from a file into a vector, so that binary images compare with
// EXPECT_EQ and a failure prints them as numbers.
std::vector<std::uint8_t> Bin(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Collects the names in dir that end in ".new", which are the temporary files of an unfinished
// replace; every test that expects the earlier files to stay whole also expects this list to be
// empty.
std::vector<std::string> Leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.ends_with(".new"))
            names.push_back(n);
    }
    return names;
}
} // namespace

// A small file through the whole open: lower-case data stays lower case in tmp.txt,
// the fill is upper-case F, a non-hex character is a 0x00 byte, and the top page
// goes last.
TEST(ImageFilesTest, BothFormatsByteForByte) {
    // The temporary working directory keeps tmp.txt, tmp.bin and any leftover files out of the
    // real working directory.
    TempCwd cwd;
    // With the guard at 1, the 0xFA00 record appears in neither image, so the three data records
    // give two blocks.
    ProtectGuard guard(1);
    const std::string top = S2Line(0, 0xFF00, {0xC2, 0x3F, 0xC2, 0x3F});
    std::string odd = S2Line(0, 0x8008, {0xAB, 0xCD}); // "ABCD" -> "AzCD"
    // Characters 0-1 are the record type, 2-3 the count and 4-9 the address, so index 11 is the
    // second digit of the first data byte.
    odd[11] = 'z';
    // The eight bytes at 0x8000 end at 0x8007 and the odd record goes on at 0x8008, so both land
    // in one 64-byte block; the 0xFF00 record comes first in the file but last in both images.
    const std::string content = "S00600004844521B\n" + top + "\n" +
                                "S20C008000"
                                "0123456789abcdef"
                                "8C\n" +
                                odd + "\n" + S2Line(0, 0xFA00, {1, 2}) + "\nS804008000FB\n";
    WriteFile("in.s2", content);
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    ASSERT_EQ(doc.OnOpenDocument("in.s2"), TRUE);
    EXPECT_TRUE(prompter.m_messages.empty());

    // Each line holds the packet length 0x0047 (71 = 64 + 7), a 00 field, the address, the data
    // length 0x0040 and 128 hex digits: 16 + 4 given characters plus 108 fill for the first block,
    // and 8 + 120 for the second.
    EXPECT_EQ(ReadFile("tmp.txt"), "0047-00-8000-0040-0123456789abcdefAzCD" +
                                       std::string(108, 'F') + "\n" + "0047-00-ff00-0040-C23FC23F" +
                                       std::string(120, 'F') + "\n");
    // The binary header has seven bytes: two for the packet length, a zero, two for the address
    // and two for the data length. The lower-case digits become 0xAB..0xEF here, and the 'z' digit
    // makes that byte 0x00.
    std::vector<std::uint8_t> expected = {0x00, 0x47, 0x00, 0x80, 0x00, 0x00, 0x40, 0x01, 0x23,
                                          0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xCD};
    // Pads the first packet to 71 bytes with 0xFF, the fill byte.
    expected.resize(7 + 64, 0xFF);
    for (std::uint8_t b : {0x00, 0x47, 0x00, 0xFF, 0x00, 0x00, 0x40, 0xC2, 0x3F, 0xC2, 0x3F})
        expected.push_back(b);
    // Two packets of 71 bytes make 142 bytes in all.
    expected.resize(2 * (7 + 64), 0xFF);
    EXPECT_EQ(Bin(ReadFile("tmp.bin")), expected);
    EXPECT_TRUE(Leftovers(cwd.Path()).empty());
}

TEST(ImageFilesTest, ThreeBlocksOf853Bytes) {
    TempCwd cwd;
    CVennixDoc doc;
    // Packet lengths 519 + 71 + 263 give the 853 bytes of the image.
    for (const auto& [address, n] : {std::pair{0x8000, 512}, {0x8200, 64}, {0xFF00, 256}}) {
        ImageBlock b;
        b.m_address = address;
        b.m_length = n;
        b.m_packetLength = n + 7;
        b.m_data = Hex(Bytes(n, address));
        doc.m_blocks.push_back(b);
    }
    ASSERT_EQ(doc.WriteTxtImage(), TRUE);
    ASSERT_EQ(doc.WriteBinImage("tmp.bin"), TRUE);
    const auto bin = Bin(ReadFile("tmp.bin"));
    ASSERT_EQ(bin.size(), 853u);
    // 0x0207 is 519, the first packet length, written high byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(bin.begin(), bin.begin() + 2),
              (std::vector<std::uint8_t>{0x02, 0x07}));
    // The third packet starts at 519 + 71 = 590: length 0x0107 (263), the zero byte, address
    // 0xFF00, then data length 0x0100 (256).
    EXPECT_EQ(std::vector<std::uint8_t>(bin.begin() + 590, bin.begin() + 597),
              (std::vector<std::uint8_t>{0x01, 0x07, 0x00, 0xFF, 0x00, 0x01, 0x00}));
    EXPECT_EQ(std::vector<std::uint8_t>(bin.begin() + 597, bin.end()), Bytes(256, 0xFF00));
    const std::string txt = ReadFile("tmp.txt");
    EXPECT_TRUE(
        txt.starts_with("0207-00-8000-0200-" + Hex(Bytes(512, 0x8000)) + "\n0047-00-8200-0040-"));
}

TEST(ImageFilesTest, MalformedBlockNeverReachesTmpBin) {
    TempCwd cwd;
    WriteFile("tmp.bin", "earlier");
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    ImageBlock b;
    b.m_length = 64;
    b.m_packetLength = 71;
    b.m_data = std::string(100, '0'); // announces 64 bytes, holds 50
    doc.m_blocks.push_back(b);
    // The block's declared length does not match its data, so the write stops before anything
    // replaces tmp.bin.
    EXPECT_EQ(doc.WriteBinImage("tmp.bin"), FALSE);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Write BIN file error!"});
    EXPECT_EQ(ReadFile("tmp.bin"), "earlier");
}

// Each test starts from a known tmp.txt and tmp.bin and checks that they are unchanged afterwards.
// good.s2 holds 64 records of 32 bytes from 0x8000, which is 2048 bytes and builds four 512-byte
// blocks.
class OpenFailureTest : public testing::Test {
  protected:
    void SetUp() override {
        WriteFile("tmp.txt", "earlier txt\n");
        WriteFile("tmp.bin", "earlier bin");
        std::string content = "S00600004844521B\n";
        for (int i = 0; i < 64; ++i)
            content += S2Line(0, 0x8000 + 32 * i, Bytes(32, i)) + "\n";
        WriteFile("good.s2", content);
    }
    void ExpectEarlierFiles() {
        EXPECT_EQ(ReadFile("tmp.txt"), "earlier txt\n");
        EXPECT_EQ(ReadFile("tmp.bin"), "earlier bin");
        EXPECT_TRUE(Leftovers(m_cwd.Path()).empty());
    }

    // m_prompter is declared before m_installed, which takes it by reference in its initialiser.
    TempCwd m_cwd;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_installed{m_prompter};
    CVennixDoc m_doc;
};

TEST_F(OpenFailureTest, FileThatCannotBeOpened) {
    std::filesystem::create_directory("folder.s2");
    EXPECT_EQ(m_doc.OnOpenDocument("missing.s2"), FALSE);
    EXPECT_EQ(m_doc.OnOpenDocument("folder.s2"), FALSE);
    // The part after the colon is the system's description of each open error.
    EXPECT_EQ(m_prompter.m_messages,
              (std::vector<ScriptedPrompter::Message>{
                  {"Cannot open file missing.s2: No such file or directory", MB_OK},
                  {"Cannot open file folder.s2: Is a directory", MB_OK}}));
    ExpectEarlierFiles();
}

TEST_F(OpenFailureTest, WrongStructureWritesNothing) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"only a header", "S00600004844521B\nS804008000FB\n"},
        {"count below 4", S2Line(0, 0x8000, Bytes(8, 1)) + "\nS2030080\n"},
        {"line cut short", S2Line(0, 0x8000, Bytes(8, 1)) + "\n" +
                               S2Line(0, 0x8008, Bytes(32, 1)).substr(0, 40) + "\n"},
    };
    // Each case must fail with exactly one structure message and leave both earlier files in
    // place. In "count below 4" the second line's count is 03.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.m_messages.clear();
        WriteFile("bad.s2", c.content);
        EXPECT_EQ(m_doc.OnOpenDocument("bad.s2"), FALSE);
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Wrong S2 file structure!"});
        ExpectEarlierFiles();
    }
}

// A write that fails part way (the file size limit stands in for a full disk; it
// holds for root too) leaves the earlier file whole.
class FileSizeLimit {
  public:
    // Only the soft limit is lowered, so the destructor can raise it again. SIGXFSZ is ignored
    // first: otherwise a write past the limit kills the process instead of failing with EFBIG.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Puts back the saved limit and the earlier handler, so the tests that follow write without a
    // limit.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_saved{};
    sighandler_t m_oldHandler;
};

// Only the text message appears, so the binary image is never attempted once the text image fails.
TEST_F(OpenFailureTest, TxtWriteFailsPartWay) {
    {
        // The block ends the limit before the checks read any files.
        FileSizeLimit limit(1000); // tmp.txt of the good file is ~2.2 KB
        EXPECT_EQ(m_doc.OnOpenDocument("good.s2"), FALSE);
    }
    EXPECT_EQ(m_prompter.m_messages,
              (std::vector<ScriptedPrompter::Message>{{"Write TXT data error!", MB_OK}}));
    ExpectEarlierFiles();
}

// Runs the open's steps one at a time, so tmp.txt is written without a limit and only the binary
// write meets it.
TEST_F(OpenFailureTest, BinWriteFailsPartWay) {
    ASSERT_EQ(m_doc.ReadS2File("good.s2"), TRUE);
    m_doc.RemoveProtectedRecords();
    ASSERT_EQ(m_doc.BuildBlocks(), TRUE);
    m_doc.OrderBlocks();
    ASSERT_EQ(m_doc.WriteTxtImage(), TRUE);
    {
        // 2076 bytes is past the 1000-byte limit.
        FileSizeLimit limit(1000); // tmp.bin is 4 x 519 bytes
        EXPECT_EQ(m_doc.WriteBinImage("tmp.bin"), FALSE);
    }
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Write BIN file error!"});
    EXPECT_EQ(ReadFile("tmp.bin"), "earlier bin");
    // tmp.txt already holds the new image, whose first block is 512 bytes, while tmp.bin keeps the
    // earlier one.
    EXPECT_TRUE(ReadFile("tmp.txt").starts_with("0207-00-8000-0200-"));
    EXPECT_TRUE(Leftovers(m_cwd.Path()).empty());
}

// A directory nobody may write in: read-only for a user; immutable for root, whom
// permissions do not stop. Undone at the end so that the directory can be removed.
class UnwritableDirectory {
  public:
    // For a user, mode 0555 is enough. For root, this sets the immutable flag through ioctl, which
    // needs the capability and filesystem support. If neither works, m_ok stays false and the test
    // skips.
    explicit UnwritableDirectory(const char* path) : m_path(path) {
        if (::geteuid() != 0) {
            m_ok = ::chmod(path, 0555) == 0;
            return;
        }
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_ok = m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Undoes whichever change the constructor made: the flag is cleared only if it was set, and
    // otherwise the mode goes back to 0755.
    ~UnwritableDirectory() {
        if (!m_immutable) {
            ::chmod(m_path, 0755);
            return;
        }
        const int fd = ::open(m_path, O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool m_ok = false;

  private:
    // The path is not copied, so the caller's string must outlive this object.
    const char* m_path;
    bool m_immutable = false;
};

TEST_F(OpenFailureTest, UnwritableDirectory) {
    std::filesystem::create_directory("ro");
    WriteFile("ro/tmp.txt", "earlier txt\n");
    WriteFile("ro/tmp.bin", "earlier bin");
    // The path is made absolute before the working directory moves into ro, where the relative
    // name would no longer resolve.
    const auto good = std::filesystem::absolute("good.s2").string();
    UnwritableDirectory locked("ro");
    if (!locked.m_ok)
        GTEST_SKIP() << "cannot make a directory unwritable here";
    std::filesystem::current_path("ro");
    const BOOL opened = m_doc.OnOpenDocument(good);
    // Goes back to the temporary directory before any expectation runs, so a failing check still
    // leaves TempCwd in the directory it cleans up.
    std::filesystem::current_path(m_cwd.Path());
    EXPECT_EQ(opened, FALSE);
    // Only the text message appears: the first file already fails, and the binary image is not
    // attempted.
    EXPECT_EQ(m_prompter.m_messages,
              (std::vector<ScriptedPrompter::Message>{{"Write TXT data error!", MB_OK}}));
    EXPECT_EQ(ReadFile("ro/tmp.txt"), "earlier txt\n");
    EXPECT_EQ(ReadFile("ro/tmp.bin"), "earlier bin");
    EXPECT_TRUE(Leftovers(m_cwd.Path() / "ro").empty());
}

TEST_F(OpenFailureTest, FileInTheWayOfTheRename) {
    std::filesystem::remove("tmp.bin");
    // tmp.bin is a non-empty directory, so renaming the new file onto it fails after the text
    // image succeeded, and the temporary file must be removed.
    std::filesystem::create_directories("tmp.bin/inside");
    EXPECT_EQ(m_doc.OnOpenDocument("good.s2"), FALSE);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Write BIN file error!"});
    EXPECT_TRUE(std::filesystem::is_directory("tmp.bin/inside"));
    EXPECT_TRUE(Leftovers(m_cwd.Path()).empty());
}

TEST_F(OpenFailureTest, SecondOpenOverwritesBothFiles) {
    ASSERT_EQ(m_doc.OnOpenDocument("good.s2"), TRUE);
    WriteFile("other.s2", S2Line(0, 0x1000, Bytes(64, 5)) + "\n");
    ASSERT_EQ(m_doc.OnOpenDocument("other.s2"), TRUE);
    // A single 64-byte record at 0x1000 replaces the four blocks of the first open.
    EXPECT_EQ(ReadFile("tmp.txt"), "0047-00-1000-0040-" + Hex(Bytes(64, 5)) + "\n");
    // 64 data bytes plus the 7-byte header.
    EXPECT_EQ(ReadFile("tmp.bin").size(), 71u);
    EXPECT_TRUE(m_prompter.m_messages.empty());
}

TEST_F(OpenFailureTest, PipeWithoutWriterDoesNotHang) {
    // The FIFO has no writer, so the open must return instead of waiting for one, and its input
    // counts as a wrong structure.
    ASSERT_EQ(::mkfifo("pipe.s2", 0600), 0);
    EXPECT_EQ(m_doc.OnOpenDocument("pipe.s2"), FALSE);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Wrong S2 file structure!"});
    ExpectEarlierFiles();
}

// A process killed while it writes an image file leaves nothing behind: the new
// file has no name until it replaces the old one.
TEST(ReplacingFileTest, KilledWriterLeavesNoFile) {
    TempCwd cwd;
    WriteFile("tmp.bin", "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplacingFile file("tmp.bin");
        // 3 << 20 is 3 MiB of data, far past any write buffer.
        file.Write(std::string(3 << 20, 'x')); // past the buffer: on the disk
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child died from the signal and never reached _exit(1).
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(cwd.Path()))
        names.push_back(e.path().filename().string());
    // Only the original name is left in the directory, so no temporary file remains under any
    // name.
    EXPECT_EQ(names, std::vector<std::string>{"tmp.bin"});
    EXPECT_EQ(ReadFile("tmp.bin"), "earlier");
}

// Temporary files of tmp.txt and tmp.bin whose process is gone (killed between
// naming and renaming, or an older version) go at the next open; those of a
// living process and other files stay.
TEST(ReplacingFileTest, LeftoversOfDeadProcessesGo) {
    TempCwd cwd;
    // The child exits at once and is reaped, which leaves a pid with no living process.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string d = std::to_string(dead);
    // The test's parent process stays alive for the whole run.
    const std::string live = std::to_string(::getppid());
    const std::vector<std::string> stale = {".tmp.txt." + d + "-0-0.new",
                                            ".tmp.bin." + d + "-1-0.new"};
    // These stay: a file of a living process, a name other than tmp.txt or tmp.bin, and a ".old"
    // suffix.
    const std::vector<std::string> kept = {
        ".tmp.bin." + live + "-0-0.new", ".other." + d + "-0-0.new", ".tmp.bin." + d + "-0-0.old"};
    for (const auto& n : stale)
        WriteFile(n, "half");
    for (const auto& n : kept)
        WriteFile(n, "keep");
    WriteFile("in.s2", S2Line(0, 0x1000, Bytes(64, 5)) + "\n");
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    CVennixDoc doc;
    // The open cleans up the stale files before it writes its own images.
    ASSERT_EQ(doc.OnOpenDocument("in.s2"), TRUE);
    for (const auto& n : stale)
        EXPECT_FALSE(std::filesystem::exists(n)) << n;
    for (const auto& n : kept)
        EXPECT_TRUE(std::filesystem::exists(n)) << n;
}
