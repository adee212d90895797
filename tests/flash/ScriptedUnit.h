// A unit behind the port interface for the flash logic's tests, living on the
// headless host's virtual clock. It records every write with its virtual time, and
// delivers scripted bytes that become readable at given times: in pieces,
// corrupted, with extra bytes, or not at all. m_onWrite lets a test answer each
// write as the unit's loader would; m_goesOut lets a write fall short, as on a
// line that went away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/HeadlessHost.h"
#include "serial/PortIo.h"
#include "support/Bytes.h"

class ScriptedUnit : public PortDevice {
  public:
    struct Sent {
        std::int64_t ms;
        Bytes bytes;
    };

    explicit ScriptedUnit(const HeadlessHost& host) : m_host(host) {}

    // `bytes` become readable at virtual time `atMs` (bytes due at the same time
    // arrive in the order they were scripted).
    void DeliverAt(std::int64_t atMs, Bytes bytes) {
        auto it = std::upper_bound(m_pending.begin(), m_pending.end(), atMs,
                                   [](std::int64_t t, const Pending& p) { return t < p.ms; });
        m_pending.insert(it, {atMs, std::move(bytes)});
    }
    void DeliverIn(std::int64_t ms, Bytes bytes) {
        DeliverAt(m_host.NowMs() + ms, std::move(bytes));
    }

    int Open(int, int, int, int, int) override { return 1; }
    void Close() override {}

    void ResetReceive() override {
        Arrive();
        m_rx.clear();
        m_resetTimes.push_back(m_host.NowMs());
    }

    int Read(std::uint8_t* dst, int max) override {
        Arrive();
        const int n = std::min<int>(max, static_cast<int>(m_rx.size()));
        std::copy_n(m_rx.begin(), n, dst);
        m_rx.erase(m_rx.begin(), m_rx.begin() + n);
        return n;
    }

    int Write(const std::uint8_t* buf, int n) override {
        m_writes.push_back({m_host.NowMs(), Bytes(buf, buf + n)});
        if (m_onWrite)
            m_onWrite(m_writes.back().bytes);
        return m_goesOut ? m_goesOut(m_writes.back().bytes) : n;
    }

    std::vector<Sent> m_writes; // every write attempted, whole or not
    std::vector<std::int64_t> m_resetTimes;
    std::function<void(const Bytes&)> m_onWrite;
    // How many bytes of a write went out (all when unset).
    std::function<int(const Bytes&)> m_goesOut;

  private:
    struct Pending {
        std::int64_t ms;
        Bytes bytes;
    };
    void Arrive() {
        while (!m_pending.empty() && m_pending.front().ms <= m_host.NowMs()) {
            m_rx.insert(m_rx.end(), m_pending.front().bytes.begin(), m_pending.front().bytes.end());
            m_pending.erase(m_pending.begin());
        }
    }

    const HeadlessHost& m_host;
    std::vector<Pending> m_pending;
    std::deque<std::uint8_t> m_rx;
};
