#include "platform/HeadlessHost.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"

namespace {
constexpr std::int64_t kForever = INT64_MAX;
}

bool VirtualClock::WaitUntil(std::int64_t dueUs) {
    if (dueUs == kForever)
        throw std::logic_error("a modal dialog waits with nothing scheduled (it would hang)");
    m_nowUs = std::max(m_nowUs, dueUs);
    return true;
}

void HeadlessHost::RunModal(CDialog& dlg) {
    if (m_aborted) {
        dlg.EndDialog(IDCANCEL);
        return;
    }
    m_stack.push_back(&dlg);
    struct Pop {
        HeadlessHost& host;
        CDialog& dlg;
        ~Pop() {
            host.DialogEnded(dlg);
            host.m_stack.pop_back();
        }
    } pop{*this, dlg};
    dlg.OnInitDialog();
    Pump(&dlg, kForever);
}

void HeadlessHost::Pump(CDialog* modal, std::int64_t limitUs) {
    for (;;) {
        if (modal) {
            if (!modal->IsRunning())
                return;
            if (m_aborted) {
                modal->EndDialog(IDCANCEL);
                return;
            }
        }
        auto it = NextDue();
        const std::int64_t due = it == m_entries.end() ? kForever : it->dueUs;
        if (!modal && due > limitUs) {
            m_clock.WaitUntil(limitUs);
            return;
        }
        if (!m_clock.WaitUntil(due)) {
            if (m_onInterrupt && Current())
                m_onInterrupt(*Current());
            continue;
        }
        if (!it->dlg) {
            auto action = std::move(it->action);
            m_entries.erase(it);
            action();
            continue;
        }
        CDialog* dlg = it->dlg;
        const unsigned id = it->id;
        it->dueUs = std::max(it->dueUs + it->periodUs, m_clock.NowUs());
        dlg->OnTimer(id);
    }
}

std::vector<HeadlessHost::Entry>::iterator HeadlessHost::NextDue() {
    auto best = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->dlg && !it->dlg->IsRunning())
            continue;
        if (best == m_entries.end() || it->dueUs < best->dueUs ||
            (it->dueUs == best->dueUs && it->seq < best->seq))
            best = it;
    }
    return best;
}

void HeadlessHost::SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) {
    KillTimer(dlg, id);
    const std::int64_t period = std::int64_t{elapseMs} * 1000;
    m_entries.push_back({&dlg, id, period, m_clock.NowUs() + period, ++m_seq, {}});
}

void HeadlessHost::KillTimer(CDialog& dlg, unsigned id) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.dlg == &dlg && e.id == id; });
}

void HeadlessHost::DialogEnded(CDialog& dlg) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.dlg == &dlg; });
}

std::string HeadlessHost::GetText(CDialog&, int controlId) {
    return Text(controlId);
}

void HeadlessHost::SetText(CDialog& dlg, int controlId, const std::string& text) {
    m_texts[controlId] = text;
    if (m_onText)
        m_onText(dlg, controlId, text);
}

void HeadlessHost::SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) {
    Progress& p = m_progress[controlId];
    p = {lower, upper, pos};
    if (m_onProgress)
        m_onProgress(dlg, controlId, p);
}

void HeadlessHost::After(std::int64_t ms, std::function<void()> action) {
    m_entries.push_back({nullptr, 0, 0, m_clock.NowUs() + ms * 1000, ++m_seq, std::move(action)});
}

void HeadlessHost::Click(int controlId) {
    if (CDialog* dlg = Current(); dlg && dlg->IsRunning())
        dlg->OnCommand(controlId);
}

void HeadlessHost::Escape() {
    if (CDialog* dlg = Current(); dlg && dlg->IsRunning())
        dlg->OnCancel();
}

void HeadlessHost::Advance(std::int64_t ms) {
    Pump(nullptr, m_clock.NowUs() + ms * 1000);
}

std::string HeadlessHost::Text(int controlId) const {
    auto it = m_texts.find(controlId);
    return it == m_texts.end() ? std::string() : it->second;
}

HeadlessHost::Progress HeadlessHost::ProgressOf(int controlId) const {
    auto it = m_progress.find(controlId);
    return it == m_progress.end() ? Progress{} : it->second;
}

namespace {
DialogHost* g_host = nullptr;
}

DialogHost& GetDialogHost() {
    if (!g_host) {
        std::fputs("Vennix: internal error: a dialog was run with no dialog host installed\n",
                   stderr);
        std::abort();
    }
    return *g_host;
}

DialogHost* SetDialogHost(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host;
    return previous;
}
