// The unit's loader in its simplest form, behind the port interface, for the Qt
// host's tests and the dialog screenshots: "ACK" to the entry command, and every
// packet's data bytes echoed at once. Every write is kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "serial/PortIo.h"
#include "support/Bytes.h"
#include "support/Packets.h"

class LoaderUnit : public PortDevice {
  public:
    int Open(int, int, int, int, int) override { return 1; }
    void Close() override {}
    void ResetReceive() override { m_received.clear(); }
    int Read(std::uint8_t* dst, int max) override {
        const int n = std::min<int>(max, static_cast<int>(m_received.size()));
        std::copy_n(m_received.begin(), n, dst);
        m_received.erase(m_received.begin(), m_received.begin() + n);
        return n;
    }
    int Write(const std::uint8_t* buf, int n) override {
        const Bytes bytes(buf, buf + n);
        m_writes.push_back(bytes);
        if (bytes == EntryCommandBytes()) {
            if (m_answerEntry)
                Append(ToBytes("ACK"));
        } else if (n > kPacketHeaderSize) {
            Append(Bytes(bytes.begin() + kPacketHeaderSize, bytes.end()));
        }
        return n;
    }

    bool m_answerEntry = true;
    std::vector<Bytes> m_writes;

  private:
    void Append(const Bytes& b) { m_received.insert(m_received.end(), b.begin(), b.end()); }
    Bytes m_received;
};
