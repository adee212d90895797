// vennix-cli check and ports as a technician runs them: exit status, where the
// report goes, the options, and that check leaves the directory as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/SRecords.h"
#include "support/TempDir.h"

namespace {

// Runs vennix-cli with `environment` (NAME=VALUE) and none of the user's own COM
// mapping: no VENNIX_COM1/2, and settings from `config` (an empty directory by default).
ProcessResult RunCli(std::vector<std::string> args, std::vector<std::string> environment = {},
                     const std::string& config = {}) {
    // One empty settings directory, made once and shared by every call, is used when config is
    // empty, so no saved COM mapping applies.
    static const TempDir emptyConfig;
    // The program runs under env, which removes VENNIX_COM1 and VENNIX_COM2 and sets
    // XDG_CONFIG_HOME before the extra variables and the arguments.
    std::vector<std::string> argv{
        "env",
        "-u",
        "VENNIX_COM1",
        "-u",
        "VENNIX_COM2",
        "XDG_CONFIG_HOME=" + (config.empty() ? emptyConfig.Path().string() : config)};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(VENNIX_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    // Each run is given 30 seconds.
    return RunProcess(std::move(argv), std::chrono::seconds(30));
}

const std::string kSample = std::string(VENNIX_SOURCE_DIR) + "/samples/sample.s2";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ToolsCliTest, CheckExitStatusAndReport) {
    TempCwd cwd;
    std::string bad = SRecordLine("S2", {0x00, 0x80, 0x00, 1, 2, 3, 4});
    bad.back() = bad.back() == '0' ? '1' : '0';
    WriteFile("bad.s2", SRecordLine("S0", {0, 0}) + "\n" + bad + "\nS804008000 7B\n");
    // Exit status 0 means nothing suspicious, 1 a finding or an unreadable file, 2 a usage error:
    // no file, two files, an unknown option or a wrong password; a correct password turns
    // protection off.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out; // a part of stdout
        std::string err; // a part of stderr ("" : stderr empty)
    } cases[] = {
        {"sample", {"check", kSample}, 0, "verdict:       nothing suspicious", ""},
        {"sample as JSON", {"check", "--json", kSample}, 0, "\"suspicious\": false\n}", ""},
        {"sample without protection",
         {"check", "--password", "TAVRIK", kSample},
         0,
         "protection:    off",
         ""},
        {"bad checksum", {"check", "bad.s2"}, 1, "line 2: checksum: checksum", ""},
        {"bad checksum as JSON", {"check", "bad.s2", "--json"}, 1, "\"kind\": \"checksum\"", ""},
        {"missing file", {"check", "absent.s2"}, 1, "", "cannot read absent.s2"},
        {"no file", {"check"}, 2, "", "vennix-cli check: no FILE.s2 given"},
        {"unknown option",
         {"check", "--fast", kSample},
         2,
         "",
         "vennix-cli check: unknown option '--fast'"},
        {"two files", {"check", kSample, kSample}, 2, "", "vennix-cli check: one FILE.s2 only"},
        {"wrong password", {"check", "--password", "x", kSample}, 2, "", "Vennix: Error password!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = RunCli(c.args);
        // Both streams are printed when the status differs, to show why.
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
        // An empty expected err means stderr must be empty, not that it goes unchecked.
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
    // Nothing written: no image files beside the two inputs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ToolsCliTest, PortsListsThisMachineAndTheComMapping) {
    // --com2 comes before the command and names a path that is no serial device of this machine;
    // COM1, set nowhere, falls back to /dev/ttyS0.
    const ProcessResult text = RunCli({"--com2", "/dev/vennix-adapter", "ports"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Has(text.out, "COM1 -> /dev/ttyS0")) << text.out;
    EXPECT_TRUE(Has(text.out, "COM2 -> /dev/vennix-adapter  (from the command line)  (not a "
                              "serial device of this machine)"))
        << text.out;

    // With nothing set, the JSON mapping shows the defaults /dev/ttyS0 and /dev/ttyS1.
    const ProcessResult json = RunCli({"ports", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    // JSON output lists the ports found under "ports" as well as the COM mapping.
    EXPECT_TRUE(Has(json.out, "\"ports\": [")) << json.out;
    EXPECT_TRUE(Has(json.out, "\"com\": {\"COM1\": \"/dev/ttyS0\", \"COM2\": \"/dev/ttyS1\"}"))
        << json.out;

    // An unknown option to ports exits with status 2 and points to its help.
    const ProcessResult bad = RunCli({"ports", "--all"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Has(bad.err, "Try 'vennix-cli ports --help'"));
}

// The COM mapping the window saves reaches the command line, under the environment and
// the command line's own options.
TEST(ToolsCliTest, PortsShowsWhereEachComMappingComesFrom) {
    // A settings file in the window's own folder under XDG_CONFIG_HOME, giving both COM ports.
    const TempDir config;
    std::filesystem::create_directories(config.Path() / "Local AppWizard-Generated Applications");
    WriteFile(config.Path() / "Local AppWizard-Generated Applications" / "Vennix.conf",
              "[Ports]\nCOM1=/dev/saved1\nCOM2=/dev/saved2\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        const char* com1;
        const char* com2;
    };
    // Each source outranks the one before it, port by port: settings, then the environment, then
    // the command line.
    const Case cases[] = {
        {{},
         {},
         "COM1 -> /dev/saved1  (from the settings)",
         "COM2 -> /dev/saved2  (from the settings)"},
        {{},
         {"VENNIX_COM2=/dev/env2"},
         "COM1 -> /dev/saved1  (from the settings)",
         "COM2 -> /dev/env2  (from the environment)"},
        {{"--com2", "/dev/line2"},
         {"VENNIX_COM2=/dev/env2", "VENNIX_COM1=/dev/env1"},
         "COM1 -> /dev/env1  (from the environment)",
         "COM2 -> /dev/line2  (from the command line)"},
    };
    for (const Case& c : cases) {
        // Global options go before the command, so ports is appended last.
        std::vector<std::string> args = c.args;
        args.push_back("ports");
        // Every case reads the same saved settings through config.
        const ProcessResult r = RunCli(args, c.environment, config.Path().string());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, c.com1)) << r.out;
        EXPECT_TRUE(Has(r.out, c.com2)) << r.out;
    }
}

// --help exits 0 and lists both commands with their options.
TEST(ToolsCliTest, HelpNamesTheNewCommands) {
    const ProcessResult r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    // The help lines are matched whole, with their two-space indent and line end.
    EXPECT_TRUE(Has(r.out, "  check [--json] [--password TEXT] FILE.s2\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  ports [--json]\n")) << r.out;
}

} // namespace
