// The simulator's command line.
#include <gtest/gtest.h>

#include "sim/SimOptions.h"

namespace {

// Each switch is given either as "--name value" or as "--name=value". --corrupt-echo appears once
// in each spelling, and both values collect into one set.
TEST(SimOptionsTest, EverySwitchIsReadInBothSpellings) {
    const SimCommandLine cl = ParseSimCommandLine({"--link",
                                                   "/tmp/unit",
                                                   "--memory-out=m.s2",
                                                   "--report",
                                                   "r.txt",
                                                   "--baud",
                                                   "2400",
                                                   "--no-pace",
                                                   "--answer=split",
                                                   "--split-pause",
                                                   "300",
                                                   "--answer-delay",
                                                   "50",
                                                   "--corrupt-echo",
                                                   "2",
                                                   "--corrupt-echo=5",
                                                   "--corrupt-echo-always",
                                                   "3",
                                                   "--stop-echo",
                                                   "4",
                                                   "--extra-echo",
                                                   "7",
                                                   "--junk-after-vector",
                                                   "--drop-line",
                                                   "6",
                                                   "--timeout",
                                                   "2.5"});
    // ASSERT so that the field checks below never run against a failed parse.
    ASSERT_EQ(cl.error, "");
    const SimOptions& o = cl.options;
    EXPECT_EQ(o.linkPath, "/tmp/unit");
    EXPECT_EQ(o.memoryOutPath, "m.s2");
    EXPECT_EQ(o.reportPath, "r.txt");
    EXPECT_EQ(o.baud, 2400);
    // --no-pace takes no value and turns off pacing, which is on by default.
    EXPECT_FALSE(o.pace);
    EXPECT_EQ(o.answer, AnswerMode::Split);
    EXPECT_EQ(o.splitPauseMs, 300);
    EXPECT_EQ(o.answerDelayMs, 50);
    // The extra parentheses keep the braced set, with its comma, as a single macro argument.
    EXPECT_EQ(o.corruptEchoOnce, (std::set<int>{2, 5}));
    EXPECT_EQ(o.corruptEchoAlways, (std::set<int>{3}));
    EXPECT_EQ(o.stopEchoFrom, 4);
    EXPECT_EQ(o.extraEcho, 7);
    EXPECT_TRUE(o.junkAfterVector);
    EXPECT_EQ(o.dropLineAt, 6);
    EXPECT_EQ(o.timeoutSeconds, 2.5);
}

TEST(SimOptionsTest, DefaultsAreAnAckAndPacingAt9600) {
    const SimCommandLine cl = ParseSimCommandLine({});
    EXPECT_EQ(cl.error, "");
    EXPECT_EQ(cl.options.answer, AnswerMode::Ack);
    EXPECT_TRUE(cl.options.pace);
    EXPECT_EQ(cl.options.baud, 9600);
    // No --timeout means the option holds no value at all, rather than some default number of
    // seconds.
    EXPECT_FALSE(cl.options.timeoutSeconds.has_value());
}

TEST(SimOptionsTest, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // A missing value and a bad value share one message, and the bad value adds "not '...'".
    // --answer values are lower case, so 'ACK' is refused. Packet numbers start at 1. --timeout
    // refuses 0 and a unit suffix. A switch without a value refuses "=value". An empty value after
    // "=" is quoted as ''.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--baud"}, "--baud needs a rate from 50 to 4000000"},
        {{"--baud", "fast"}, "--baud needs a rate from 50 to 4000000, not 'fast'"},
        {{"--baud", "0"}, "--baud needs a rate from 50 to 4000000, not '0'"},
        {{"--answer", "ACK"},
         "--answer needs one of ack, ack-crlf, nak-cr, nak, crlf-ack, silent, split, not 'ACK'"},
        {{"--corrupt-echo", "0"}, "--corrupt-echo needs a packet number from 1, not '0'"},
        {{"--drop-line=-1"}, "--drop-line needs a packet number from 1, not '-1'"},
        {{"--timeout", "0"}, "--timeout needs seconds above 0 (fractions allowed), not '0'"},
        {{"--timeout", "1s"}, "--timeout needs seconds above 0 (fractions allowed), not '1s'"},
        {{"--no-pace=yes"}, "--no-pace takes no value"},
        {{"--report="}, "--report needs a file name, not ''"},
    };
    for (const Case& c : cases) {
        // Names each case by its first argument, which is the switch under test.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(ParseSimCommandLine(c.args).error, c.error);
    }
}

TEST(SimOptionsTest, HelpExplainsEverySwitchAndExitStatus) {
    // --help is recognised after other switches that parse correctly.
    EXPECT_TRUE(ParseSimCommandLine({"--timeout", "3", "--help"}).help);
    EXPECT_TRUE(ParseSimCommandLine({"--version"}).version);
    const std::string help = SimHelpText();
    // The help text must name every switch, the answer modes, the exit status section and the
    // VIOLATION marker.
    for (const char* s : {"--link",
                          "--baud",
                          "--no-pace",
                          "--answer",
                          "ack-crlf",
                          "nak-cr",
                          "crlf-ack",
                          "silent",
                          "split",
                          "--split-pause",
                          "--answer-delay",
                          "--corrupt-echo K",
                          "--corrupt-echo-always",
                          "--stop-echo",
                          "--extra-echo",
                          "--junk-after-vector",
                          "--drop-line",
                          "--timeout",
                          "--memory-out",
                          "--report",
                          "--help",
                          "Exit status",
                          "VIOLATION"})
        EXPECT_NE(help.find(s), std::string::npos) << s;
    // Each exit status 0 to 5 must start a line, indented two spaces and followed by two spaces.
    for (int code = 0; code <= 5; ++code)
        EXPECT_NE(help.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
}

} // namespace
