// vennix-cli image, run as a technician would: the sample file, the password, exit
// codes, and where the messages go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {
// vennix-cli with `args`, in the current directory; far more time than it needs.
ProcessResult RunCli(std::vector<std::string> args) {
    // The binary goes first as argv[0]. The 30-second limit bounds a hanging run such as reading
    // /dev/zero.
    args.insert(args.begin(), VENNIX_CLI_PATH);
    return RunProcess(std::move(args), std::chrono::seconds(30));
}

// Built from the source directory, so it does not depend on the working directory the tests run
// in.
const std::string kSample = std::string(VENNIX_SOURCE_DIR) + "/samples/sample.s2";
} // namespace

TEST(CliTest, SampleWithAndWithoutProtection) {
    TempCwd cwd;
    // With no password, protection stays on.
    const ProcessResult on = RunCli({"image", kSample});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.err, "");
    EXPECT_NE(on.out.find("protection:      on"), std::string::npos) << on.out;
    const auto binOn = ReadFile("tmp.bin");
    // The byte count reported on stdout must equal the size of the tmp.bin actually written.
    EXPECT_NE(on.out.find("bytes in tmp.bin: " + std::to_string(binOn.size())), std::string::npos);
    EXPECT_FALSE(ReadFile("tmp.txt").empty());

    // The exact password turns protection off, so the window's records are kept.
    const ProcessResult off = RunCli({"image", "--password", "TAVRIK", kSample});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("protection:      off"), std::string::npos) << off.out;
    EXPECT_GT(ReadFile("tmp.bin").size(), binOn.size()); // the window's records are in
}

TEST(CliTest, Failures) {
    TempCwd cwd;
    // A preset tmp.bin shows that each failure leaves the earlier output untouched.
    WriteFile("tmp.bin", "earlier");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"wrong password", {"image", "--password", "tavrik", kSample}, "Vennix: Error password!\n"},
        {"missing file",
         {"image", "nothing.s2"},
         "Vennix: Cannot open file nothing.s2: No such file or directory\n"},
        {"an endless line", {"image", "/dev/zero"}, "Vennix: Wrong S2 file structure!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadFile("tmp.bin"), "earlier");
    }
}

// Help goes to stdout with status 0; a usage error says what is wrong on stderr,
// with status 2, and changes nothing.
TEST(CliTest, HelpAndUsageErrors) {
    TempCwd cwd;
    WriteFile("tmp.bin", "earlier");
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;
    using ::testing::StartsWith;
    using Text = ::testing::Matcher<const std::string&>;
    // Each usage error ends with the hint of its own command.
    const std::string flashHint = "Try 'vennix-cli flash --help'.\n";
    const std::string imageHint = "Try 'vennix-cli image --help'.\n";
    const struct {
        std::vector<std::string> args;
        int status;
        Text out;
        Text err;
    } cases[] = {
        {{"--help"}, 0, HasSubstr("\ncommands:\n  image [--dir DIR] [--password TEXT] FILE.s2\n"), IsEmpty()},
        {{"flash", "--help"},
         0,
         StartsWith("Usage: vennix-cli flash [--normal | --error]"),
         IsEmpty()},
        {{"image", "-h"},
         0,
         StartsWith("Usage: vennix-cli image [--dir DIR] [--password TEXT] FILE.s2\n"),
         IsEmpty()},
        {{}, 2, IsEmpty(), StartsWith("Usage: vennix-cli ")},
        {{"frobnicate"}, 2, IsEmpty(), StartsWith("vennix-cli: unknown command 'frobnicate'\n")},
        {{"image"}, 2, IsEmpty(), "vennix-cli image: no FILE.s2 given\n" + imageHint},
        {{"image", "a.s2", "b.s2"},
         2,
         IsEmpty(),
         "vennix-cli image: one FILE.s2 only, not 'a.s2' and 'b.s2'\n" + imageHint},
        {{"image", "--force", "a.s2"},
         2,
         IsEmpty(),
         "vennix-cli image: unknown option '--force'\n" + imageHint},
        {{"image", "a.s2", "--password"},
         2,
         IsEmpty(),
         "vennix-cli image: --password needs a value\n" + imageHint},
        {{"flash", "--baud", "4800"},
         2,
         IsEmpty(),
         "vennix-cli flash: --baud takes 9600, 2400 or 1200, not '4800'\n" + flashHint},
        {{"flash", "--port", "COM3"},
         2,
         IsEmpty(),
         "vennix-cli flash: --port takes COM1 or COM2, not 'COM3'\n" + flashHint},
        {{"flash", "--port"}, 2, IsEmpty(), "vennix-cli flash: --port needs a value\n" + flashHint},
        {{"flash", "--password", "TAVRIK"},
         2,
         IsEmpty(),
         "vennix-cli flash: --password only acts on the conversion of a FILE.s2; give one\n" +
             flashHint},
        {{"flash", "a.s2", "b.s2"},
         2,
         IsEmpty(),
         "vennix-cli flash: one FILE.s2 at most, not 'a.s2' and 'b.s2'\n" + flashHint},
    };
    for (const auto& c : cases) {
        // The trace is the arguments joined with spaces; with no arguments it is empty.
        std::string name;
        for (const auto& a : c.args)
            name += a + " ";
        SCOPED_TRACE(name);
        const ProcessResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.out, c.out);
        EXPECT_THAT(r.err, c.err);
        EXPECT_EQ(ReadFile("tmp.bin"), "earlier");
    }
}

// Every option line of a command's help starts its text in one column, also the
// lines that go on from one before.
TEST(CliTest, HelpOptionTextsAreAligned) {
    for (const char* command : {"image", "flash", "check", "ports"}) {
        SCOPED_TRACE(command);
        const ProcessResult r = RunCli({command, "--help"});
        ASSERT_EQ(r.status, 0);
        // The marker "\noptions:\n" is 10 chars, so options + 10 is the first option line.
        const auto options = r.out.find("\noptions:\n");
        // The options block ends at the first blank line after the marker.
        const auto end = r.out.find("\n\n", options + 1);
        ASSERT_NE(options, std::string::npos);
        std::istringstream lines(r.out.substr(options + 10, end - options - 10));
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            SCOPED_TRACE(line);
            ASSERT_GT(line.size(), 19u);
            // Every option text starts at column 18 (0-based), with a space just before it.
            EXPECT_EQ(line[17], ' ');
            EXPECT_NE(line[18], ' ');
            // Each line must also fit in 80 columns.
            EXPECT_LE(line.size(), 80u);
        }
        // Each command's help must list at least four option lines.
        EXPECT_GE(count, 4);
    }
}
