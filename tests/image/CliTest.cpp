// vennix-cli image, run as a technician would: the sample file, the password, exit
// codes, and where the messages go.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {
// vennix-cli with `args`, in the current directory; far more time than it needs.
ProcessResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), VENNIX_CLI_PATH);
    return RunProcess(std::move(args), std::chrono::seconds(30));
}

const std::string kSample = std::string(VENNIX_SOURCE_DIR) + "/samples/sample.s2";
} // namespace

TEST(CliTest, SampleWithAndWithoutProtection) {
    TempCwd cwd;
    const ProcessResult on = RunCli({"image", kSample});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.err, "");
    EXPECT_NE(on.out.find("protection:      on"), std::string::npos) << on.out;
    const auto binOn = ReadFile("tmp.bin");
    EXPECT_NE(on.out.find("bytes in tmp.bin: " + std::to_string(binOn.size())), std::string::npos);
    EXPECT_FALSE(ReadFile("tmp.txt").empty());

    const ProcessResult off = RunCli({"image", "--password", "TAVRIK", kSample});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("protection:      off"), std::string::npos) << off.out;
    EXPECT_GT(ReadFile("tmp.bin").size(), binOn.size()); // the window's records are in
}

TEST(CliTest, Failures) {
    TempCwd cwd;
    WriteFile("tmp.bin", "earlier");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        int exitCode = 1;
    } cases[] = {
        {"wrong password", {"image", "--password", "tavrik", kSample}, "Vennix: Error password!\n"},
        {"missing file",
         {"image", "nothing.s2"},
         "Vennix: Cannot open file nothing.s2: No such file or directory\n"},
        {"no file", {"image"}, "usage: vennix-cli image [--password TEXT] FILE.s2\n"},
        {"an endless line", {"image", "/dev/zero"}, "Vennix: Wrong S2 file structure!\n"},
        {"unknown command", {"frobnicate"}, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.exitCode);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(ReadFile("tmp.bin"), "earlier");
    }
}

TEST(CliTest, HelpListsTheCommands) {
    TempCwd cwd;
    const ProcessResult r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("image [--password TEXT] FILE.s2"), std::string::npos) << r.out;
}
