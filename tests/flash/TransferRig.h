// A transfer run against a scripted unit on the virtual clock: the unit echoes
// each image packet's data as an EchoScript says, the log's file can be made to
// fail, and every write, message, percentage and progress change is recorded with
// its virtual time.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedUnit.h"
#include "flash/Packets.h"
#include "flash/TransferDlg.h"
#include "flash/VennixView.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "platform/ScriptedPrompter.h"
#include "support/HeadlessRig.h"
#include "support/Packets.h"

// How the unit answers. Writes of image packets are counted from 0, retransmissions
// included.
struct EchoScript {
    std::int64_t delayMs = 100;    // from a packet's write to its echo's first piece
    int pieces = 1;                // the echo arrives in this many pieces ...
    std::int64_t pieceGapMs = 700; // ... this far apart
    std::set<int> corrupt;         // these writes get an echo with its first byte flipped
    std::set<int> silent;          // these get no echo
    std::set<int> partial;         // these get only the first half of their echo
    Bytes extra;                   // right behind every echo
    Bytes vectorAnswer;            // the answer to the vector page packet
};

// Which of the log file's operations fail, and how often it was closed.
struct LogFaults {
    int failWriteAt = -1; // index of the failing Write (0 is the first label)
    bool failClose = false;
    int writes = 0;
    int closes = 0;
};

class FaultyLog : public LogFile {
  public:
    FaultyLog(std::unique_ptr<LogFile> file, LogFaults& faults)
        : m_file(std::move(file)), m_faults(faults) {}
    bool Write(std::string_view text) override {
        return m_faults.writes++ != m_faults.failWriteAt && m_file->Write(text);
    }
    bool Close() override {
        ++m_faults.closes;
        return m_file->Close() && !m_faults.failClose;
    }

  private:
    std::unique_ptr<LogFile> m_file;
    LogFaults& m_faults;
};

class TestTransferDlg : public CTransferDlg {
  public:
    LogFaults m_faults;

  protected:
    std::unique_ptr<LogFile> CreateLog() override {
        std::unique_ptr<LogFile> file = CTransferDlg::CreateLog();
        if (!file)
            return nullptr;
        return std::make_unique<FaultyLog>(std::move(file), m_faults);
    }
};

using Timed = std::vector<std::pair<std::int64_t, std::string>>;

struct TransferRig : HeadlessRig {
    TransferRig() {
        m_view.SetPort(&m_unit);
        m_unit.m_onWrite = [this](const Bytes& b) { Answer(b); };
        m_host.m_onText = [this](CDialog&, int id, const std::string& text) {
            if (id == IDC_PERCENT)
                m_percents.emplace_back(m_host.NowMs(), text);
        };
        m_host.m_onProgress = [this](CDialog&, int, const HeadlessHost::Progress& p) {
            m_progress.push_back(p);
        };
        m_prompter.m_onShow = [this](const ScriptedPrompter::Message& m) {
            m_messageTimes.emplace_back(m_host.NowMs(), m.text);
            if (m_onShow)
                m_onShow(m);
        };
    }

    // One transfer as the view runs it; returns the virtual time at its end.
    std::int64_t Run() {
        m_dlg.SetView(&m_view);
        m_dlg.DoModal();
        return m_host.NowMs();
    }

    // The image packets written (vector page and end packet left out).
    std::vector<Bytes> DataWrites() const {
        std::vector<Bytes> out;
        for (const auto& w : m_unit.m_writes)
            if (!IsVectorPage(w.bytes) && !IsEndPacket(w.bytes))
                out.push_back(w.bytes);
        return out;
    }
    bool EndPacketSent() const {
        for (const auto& w : m_unit.m_writes)
            if (IsEndPacket(w.bytes))
                return true;
        return false;
    }
    std::vector<std::int64_t> WriteTimes() const {
        std::vector<std::int64_t> t;
        for (const auto& w : m_unit.m_writes)
            t.push_back(w.ms);
        return t;
    }

    static bool IsVectorPage(const Bytes& b) { return b == VectorPageBytes(); }
    static bool IsEndPacket(const Bytes& b) { return b == EndPacketBytes(); }

    ScriptedUnit m_unit{m_host};
    CVennixView m_view;
    TestTransferDlg m_dlg;
    EchoScript m_script;
    Bytes m_echoed; // every echo byte the unit sent, in order
    Timed m_percents;
    Timed m_messageTimes;
    std::vector<HeadlessHost::Progress> m_progress;
    std::function<void(const ScriptedPrompter::Message&)> m_onShow;

  private:
    void Answer(const Bytes& b) {
        if (IsVectorPage(b)) {
            if (!m_script.vectorAnswer.empty())
                m_unit.DeliverIn(m_script.delayMs, m_script.vectorAnswer);
            return;
        }
        if (IsEndPacket(b))
            return;
        const int k = m_dataWrites++;
        if (m_script.silent.count(k))
            return;
        Bytes echo(b.begin() + kPacketHeaderSize, b.end());
        if (m_script.corrupt.count(k) && !echo.empty())
            echo[0] ^= 0xFF;
        if (m_script.partial.count(k))
            echo.resize(echo.size() / 2);
        m_echoed.insert(m_echoed.end(), echo.begin(), echo.end());
        const std::size_t step = (echo.size() + m_script.pieces - 1) / m_script.pieces;
        std::int64_t at = m_script.delayMs;
        for (int i = 0; i < m_script.pieces; ++i, at += m_script.pieceGapMs) {
            const std::size_t from = std::min(echo.size(), i * step);
            const std::size_t to = std::min(echo.size(), from + step);
            Bytes piece(echo.begin() + static_cast<std::ptrdiff_t>(from),
                        echo.begin() + static_cast<std::ptrdiff_t>(to));
            if (i == m_script.pieces - 1)
                piece.insert(piece.end(), m_script.extra.begin(), m_script.extra.end());
            if (!piece.empty())
                m_unit.DeliverIn(at, piece);
        }
    }
    int m_dataWrites = 0;
};
