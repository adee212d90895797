// vennix-unit-sim as a child process of an end-to-end test: started with its options,
// the pty's slave path read from its first stdout line with a deadline, its report
// (stderr, unless --report names a file) gathered as it comes; killed and reaped at
// the end if still running. ReadS2Memory reads the memory file it writes at exit.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

class UnitSim {
  public:
    explicit UnitSim(std::vector<std::string> options) : m_process(Args(std::move(options))) {
        if (const auto line = m_process.ReadLine(std::chrono::seconds(10)))
            m_slave = *line;
    }

    // The pty's slave side; empty when the simulator did not start.
    const std::string& SlavePath() const { return m_slave; }
    // The report gathered so far.
    const std::string& Report() const { return m_process.Err(); }

    // Waits (up to `limit`) until the report holds `text`; false if it did not come.
    bool WaitForReport(const std::string& text, std::chrono::milliseconds limit) {
        return m_process.WaitFor([&] { return m_process.Err().find(text) != std::string::npos; },
                                 limit);
    }
    // Waits (up to `limit`) for the simulator to end; its exit status, or -1.
    int Wait(std::chrono::milliseconds limit) { return m_process.Wait(limit); }
    // Stops it as a signal does (it still writes its outputs); its exit status, or -1.
    int Stop(std::chrono::milliseconds limit) {
        m_process.Signal(SIGTERM);
        return m_process.Wait(limit);
    }

  private:
    static std::vector<std::string> Args(std::vector<std::string> options) {
        options.insert(options.begin(), VENNIX_UNIT_SIM);
        return options;
    }

    ChildProcess m_process;
    std::string m_slave;
};

// The bytes of the S2 records of an S-record file (the simulator's --memory-out),
// by address.
inline std::map<std::uint32_t, std::uint8_t> ReadS2Memory(const std::string& path) {
    std::map<std::uint32_t, std::uint8_t> memory;
    std::ifstream in(path);
    std::string line;
    auto byteAt = [&line](std::size_t i) {
        return static_cast<std::uint8_t>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16));
    };
    while (std::getline(in, line)) {
        if (line.rfind("S2", 0) != 0)
            continue;
        const int count = byteAt(0);
        const std::uint32_t address = byteAt(1) << 16 | byteAt(2) << 8 | byteAt(3);
        for (int i = 0; i < count - 4; ++i)
            memory[address + i] = byteAt(4 + i);
    }
    return memory;
}
