// The main job from the window, end to end: the sample opened on the command line,
// Ctrl+I pressed on the main window, the handshake and transfer dialogs and the
// message boxes of the Qt host answered by clicks, the real SerialPort on the pty
// of vennix-unit-sim (unpaced, so a flash takes the transfer's own 700 ms ticks).
#include <gtest/gtest.h>

#include <QProgressBar>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ModalScript.h"
#include "app/ShellRig.h"
#include "e2e/UnitSim.h"
#include "platform/Resource.h"
#include "sim/SimOptions.h"
#include "support/Files.h"

namespace {

using namespace std::chrono_literals;

// A flash of the sample takes about 15 s of 700 ms ticks.
constexpr auto kPatience = 90s;

// Every data byte of the packets in `image` (tmp.bin) by address.
std::map<std::uint32_t, std::uint8_t> ImageMemory(const std::vector<std::uint8_t>& image) {
    std::map<std::uint32_t, std::uint8_t> memory;
    for (std::size_t at = 0; at + 7 <= image.size();) {
        const std::uint32_t address = image[at + 2] << 16 | image[at + 3] << 8 | image[at + 4];
        const std::size_t n = image[at + 5] << 8 | image[at + 6];
        for (std::size_t i = 0; i < n && at + 7 + i < image.size(); ++i)
            memory[address + static_cast<std::uint32_t>(i)] = image[at + 7 + i];
        at += 7 + n;
    }
    return memory;
}

class WindowE2eTest : public ::testing::Test {
  protected:
    // Starts the simulated unit with `faults` and the window on it with the sample.
    void Start(std::vector<std::string> faults = {}) {
        std::vector<std::string> options{"--no-pace",  "--memory-out", "memory.s2", "--report",
                                         "report.txt", "--timeout",    "120"};
        options.insert(options.end(), faults.begin(), faults.end());
        m_sim.emplace(options);
        ASSERT_FALSE(m_sim->SlavePath().empty());
        ASSERT_TRUE(m_rig.Start(
            {"--com1", QString::fromStdString(m_sim->SlavePath()), ShellRig::SampleFile()}));
    }

    // Presses Ctrl+I on the main window; returns once the command has ended.
    void FlashNormal() {
        m_rig.Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_rig.Frame()));
        QTest::keyClick(m_rig.Frame(), Qt::Key_I, Qt::ControlModifier);
    }

    // The unit's memory (written when the simulator ends) holds every image byte.
    void ExpectUnitHoldsTheImage() {
        ASSERT_EQ(m_sim->Wait(10s), 0) << ReadFile("report.txt");
        const auto unit = ReadS2Memory("memory.s2");
        const auto image = ImageMemory(ReadFileBytes("tmp.bin"));
        ASSERT_FALSE(image.empty());
        for (const auto& [address, value] : image) {
            const auto it = unit.find(address);
            ASSERT_NE(it, unit.end()) << std::hex << address;
            ASSERT_EQ(it->second, value) << std::hex << address;
        }
    }

    ShellRig m_rig; // first: its working directory holds the simulator's files
    std::optional<UnitSim> m_sim;
};

TEST_F(WindowE2eTest, FlashOnNormalCompletesAndTheUnitHoldsTheImage) {
    Start();
    ModalScript script(kPatience);
    script.Then(script.Answer(QMessageBox::Ok));
    FlashNormal();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Messages(), std::vector<std::string>{"Transmittance completed!"});
    ExpectUnitHoldsTheImage();
    EXPECT_FALSE(ReadFile("Recv.txt").empty());
}

TEST_F(WindowE2eTest, FourCorruptedEchoesEndWithFeedbackDataError) {
    Start({"--corrupt-echo", "1", "--corrupt-echo", "2", "--corrupt-echo", "3", "--corrupt-echo",
           "4"});
    ModalScript script(kPatience);
    script.Then(script.Answer(QMessageBox::Ok));
    FlashNormal();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Messages(), std::vector<std::string>{"Feedback data error!"});
    EXPECT_EQ(m_sim->Stop(10s), static_cast<int>(SimExit::Signal)) << ReadFile("report.txt");
}

TEST_F(WindowE2eTest, StopMidTransferReleasesThePortForTheNextFlash) {
    Start();
    ModalScript script(kPatience);
    // STOP once the progress bar has moved, then OK to the question.
    script.Then(ModalScript::OnDialog("Transmitting ...", [](QDialog& dialog) {
        const auto* progress = dialog.findChild<QProgressBar*>();
        if (!progress || progress->value() <= progress->minimum())
            return false;
        return ModalScript::ClickButton(dialog, "STOP");
    }));
    script.Then(script.Answer(QMessageBox::Ok));
    FlashNormal();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Messages(),
              std::vector<std::string>{"Are you sure you will stop transmitting?"});

    // The port is closed: the next flash opens it and completes.
    ModalScript again(kPatience);
    again.Then(again.Answer(QMessageBox::Ok));
    FlashNormal();
    EXPECT_TRUE(again.Finished());
    EXPECT_EQ(again.Messages(), std::vector<std::string>{"Transmittance completed!"});
    ExpectUnitHoldsTheImage();
}

} // namespace
