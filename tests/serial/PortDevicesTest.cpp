/*
 * Checks the process-wide table that turns a COM index into a device path. Indices 0 to 3 default
 * to /dev/ttyS<n>, SetPortDevice overrides one entry, and an empty path brings the default back.
 * ParsePortOptions takes --com1 and --com2 out of an argument list and maps them. MapPortsFrom
 * then fills the ports the command line left alone, first from the environment and then from saved
 * settings. Every test shares that one table, so the fixture resets it after each case.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "serial/PortDevices.h"

namespace {

using Args = std::vector<std::string>;

class PortDevicesTest : public ::testing::Test {
  protected:
    // Resets all four entries because the table outlives each test; without this a case such as
    // "LastOneWins" would leave COM1 on /dev/b, and later cases that expect /dev/ttyS0 would fail.
    void TearDown() override {
        for (int i = 0; i < 4; ++i)
            SetPortDevice(i, "");
    }
};

// Only indices 0 to 3 have a path; -1 and 4 give the empty string.
TEST_F(PortDevicesTest, ComNamesLeadToTheSerialDevicesUnlessMapped) {
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyS0");
    EXPECT_EQ(PortDevicePath(3), "/dev/ttyS3");
    EXPECT_EQ(PortDevicePath(-1), "");
    EXPECT_EQ(PortDevicePath(4), "");

    SetPortDevice(1, "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyS0");
    // Mapping to the empty string clears the override, so COM2 goes back to /dev/ttyS1.
    SetPortDevice(1, "");
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS1");
    // Setting an index outside 0 to 3 is ignored, so index 7 still reads as empty.
    SetPortDevice(7, "/dev/ttyUSB7");
    EXPECT_EQ(PortDevicePath(7), "");
}

// A parameter row for ParsePortOptions. `rest` matters only when `ok` is true; a refused row is
// checked against its own `args`. `error` is the exact message, and it is empty on success.
struct OptionCase {
    const char* name;
    Args args;
    bool ok;
    Args rest;        // what is left for the program's own parser
    std::string com1; // the paths afterwards
    std::string com2;
    std::string error;
};

class PortOptionsTest : public PortDevicesTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(PortOptionsTest, TakesThePortOptionsOut) {
    const OptionCase& c = GetParam();
    Args args = c.args;
    std::string error;
    EXPECT_EQ(ParsePortOptions(args, error), c.ok);
    EXPECT_EQ(error, c.error);
    // A refusal also leaves the table untouched: in "MissingAtEnd" the valid --com2=/dev/b comes
    // before the bad --com1, yet COM2 stays /dev/ttyS1.
    EXPECT_EQ(args, c.ok ? c.rest : c.args) << "a refused command line stays as it was";
    EXPECT_EQ(PortDevicePath(0), c.com1);
    EXPECT_EQ(PortDevicePath(1), c.com2);
}

// "NothingAfterDoubleDash" stops at "--" and keeps it in the list. "OtherOptionsUntouched" shows
// that only exact --com1/--com2 names match, so --com10=y passes through. "FollowedByAnOption"
// refuses a value that is itself an option instead of taking it as a path. The last lambda turns
// each row's name into its test name, so names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortOptionsTest,
    ::testing::Values(
        OptionCase{
            "None", {"flash", "fw.s2"}, true, {"flash", "fw.s2"}, "/dev/ttyS0", "/dev/ttyS1", ""},
        OptionCase{"Separate",
                   {"--com1", "/dev/ttyUSB0", "flash", "--com2", "/dev/pts/7"},
                   true,
                   {"flash"},
                   "/dev/ttyUSB0",
                   "/dev/pts/7",
                   ""},
        OptionCase{"WithEquals",
                   {"--com2=/tmp/unit", "fw.s2"},
                   true,
                   {"fw.s2"},
                   "/dev/ttyS0",
                   "/tmp/unit",
                   ""},
        OptionCase{"LastOneWins",
                   {"--com1", "/dev/a", "--com1=/dev/b"},
                   true,
                   {},
                   "/dev/b",
                   "/dev/ttyS1",
                   ""},
        OptionCase{"NothingAfterDoubleDash",
                   {"--", "--com1", "/dev/a"},
                   true,
                   {"--", "--com1", "/dev/a"},
                   "/dev/ttyS0",
                   "/dev/ttyS1",
                   ""},
        OptionCase{"OtherOptionsUntouched",
                   {"--com3", "x", "--com10=y"},
                   true,
                   {"--com3", "x", "--com10=y"},
                   "/dev/ttyS0",
                   "/dev/ttyS1",
                   ""},
        OptionCase{"MissingAtEnd",
                   {"--com2=/dev/b", "--com1"},
                   false,
                   {},
                   "/dev/ttyS0",
                   "/dev/ttyS1",
                   "--com1 needs a device path, for example --com1 /dev/ttyUSB0"},
        OptionCase{"FollowedByAnOption",
                   {"--com2", "--com1", "/dev/a"},
                   false,
                   {},
                   "/dev/ttyS0",
                   "/dev/ttyS1",
                   "--com2 needs a device path, for example --com2 /dev/ttyUSB0"},
        OptionCase{"EmptyAfterEquals",
                   {"--com1="},
                   false,
                   {},
                   "/dev/ttyS0",
                   "/dev/ttyS1",
                   "--com1 needs a device path, for example --com1 /dev/ttyUSB0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// COM1/COM2 -> device: the command line, then the environment, then the saved
// settings, then the default; each port on its own.
struct PrecedenceCase {
    // Used in failure output through PrintTo. Environment keys are VENNIX_COM1/VENNIX_COM2 and
    // settings keys are COM1/COM2; each source is decided per port.
    const char* name;
    Args args;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> settings;
    std::string com1;
    PortSource source1;
    std::string com2;
    PortSource source2;
    // GoogleTest calls this to print a parameter, so a failing row shows its name instead of a
    // dump of its bytes.
    friend void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }
};

class PortPrecedenceTest : public PortDevicesTest,
                           public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(PortPrecedenceTest, TheStrongestSourceWins) {
    const PrecedenceCase& c = GetParam();
    Args args = c.args;
    std::string error;
    // The command line is parsed first so MapPortsFrom sees its mappings and leaves them in place.
    // In "command_line_over_all", COM2 stays /dev/pts/7 although VENNIX_COM2 is set.
    ASSERT_TRUE(ParsePortOptions(args, error));
    // Builds a key-to-value function over one map, returning "" for a missing key. It holds `from`
    // by reference, which is safe because the map belongs to the parameter row and that row
    // outlives the call.
    auto lookup = [](const std::map<std::string, std::string>& from) {
        return [&from](const std::string& key) {
            auto it = from.find(key);
            return it == from.end() ? std::string() : it->second;
        };
    };
    MapPortsFrom(lookup(c.environment), lookup(c.settings));
    EXPECT_EQ(PortDevicePath(0), c.com1);
    EXPECT_EQ(PortDeviceSource(0), c.source1);
    EXPECT_EQ(PortDevicePath(1), c.com2);
    EXPECT_EQ(PortDeviceSource(1), c.source2);
}

constexpr auto kLine = PortSource::CommandLine;
constexpr auto kEnv = PortSource::Environment;
constexpr auto kSaved = PortSource::Settings;
constexpr auto kDefault = PortSource::Default;

// "empty_values_count_as_absent": an empty VENNIX_COM1 and an empty COM1 both fall through, so
// COM1 ends on /dev/ttyS0 from the default, while COM2 still takes its saved /dev/ttyUSB2.
INSTANTIATE_TEST_SUITE_P(
    Sources, PortPrecedenceTest,
    ::testing::Values(
        PrecedenceCase{"nothing", {}, {}, {}, "/dev/ttyS0", kDefault, "/dev/ttyS1", kDefault},
        PrecedenceCase{"settings",
                       {},
                       {},
                       {{"COM1", "/dev/ttyUSB1"}, {"COM2", "/dev/ttyUSB2"}},
                       "/dev/ttyUSB1",
                       kSaved,
                       "/dev/ttyUSB2",
                       kSaved},
        PrecedenceCase{"environment_over_settings",
                       {},
                       {{"VENNIX_COM1", "/dev/ttyACM0"}},
                       {{"COM1", "/dev/ttyUSB1"}, {"COM2", "/dev/ttyUSB2"}},
                       "/dev/ttyACM0",
                       kEnv,
                       "/dev/ttyUSB2",
                       kSaved},
        PrecedenceCase{"command_line_over_all",
                       {"--com2", "/dev/pts/7"},
                       {{"VENNIX_COM1", "/dev/ttyACM0"}, {"VENNIX_COM2", "/dev/ttyACM1"}},
                       {{"COM2", "/dev/ttyUSB2"}},
                       "/dev/ttyACM0",
                       kEnv,
                       "/dev/pts/7",
                       kLine},
        PrecedenceCase{"empty_values_count_as_absent",
                       {},
                       {{"VENNIX_COM1", ""}},
                       {{"COM1", ""}, {"COM2", "/dev/ttyUSB2"}},
                       "/dev/ttyS0",
                       kDefault,
                       "/dev/ttyUSB2",
                       kSaved}),
    [](const auto& info) { return std::string(info.param.name); });
