/*
 * Runs modal dialogs without windows, over a clock. m_entries holds both periodic timers, which
 * belong to a dialog, and one-shot actions from After, which have none. Pump keeps choosing the
 * earliest runnable entry through NextDue, waits on the clock until it is due, then runs it or
 * delivers it. RunModal records the template's texts in per-dialog state, pushes the dialog onto
 * m_stack and pumps until the dialog ends. The test calls (Click, Escape, Enter, Type, Advance)
 * act on the dialog that Current() or Latest() returns, and the queries read the stored state.
 */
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

// Never really waits: the time jumps forward to the due time, never back. Waiting for kForever
// means no timer or action is left that could end the modal loop.
bool VirtualClock::WaitUntil(std::int64_t dueUs) {
    if (dueUs == kForever)
        throw std::logic_error("a modal dialog waits with nothing scheduled (it would hang)");
    m_nowUs = std::max(m_nowUs, dueUs);
    return true;
}

void HeadlessHost::RunModal(CDialog& dlg) {
    // Once aborted, each new dialog ends at once with IDCANCEL, before any control exists or
    // OnInitDialog runs.
    if (m_aborted) {
        dlg.EndDialog(IDCANCEL);
        return;
    }
    // The controls exist, with the template's texts, before OnInitDialog.
    DialogState& state = m_dialogs[&dlg];
    // Resets the entry, so a dialog object at a reused address starts without old texts, focus or
    // shown flag.
    state = {};
    for (const ControlTemplate& c : dlg.Template().controls)
        if (c.kind != ControlTemplate::Kind::Progress && c.kind != ControlTemplate::Kind::Icon)
            state.texts[c.id] = c.text ? c.text : "";
    m_last = &dlg;
    m_stack.push_back(&dlg);
    // Whichever way RunModal leaves, by an early return or an exception from a handler, the
    // dialog's entries go and the stack is popped, so m_stack keeps matching the nesting.
    struct Pop {
        HeadlessHost& host;
        CDialog& dlg;
        ~Pop() {
            host.DialogEnded(dlg);
            host.m_stack.pop_back();
        }
    } pop{*this, dlg};
    const BOOL defaultFocus = dlg.OnInitDialog();
    if (!dlg.IsRunning())
        return;
    state.shown = true; // map entries stay where they are
    if (defaultFocus) {
        for (const ControlTemplate& c : dlg.Template().controls) {
            if (c.tabStop) {
                state.focus = c.id;
                break;
            }
        }
    }
    // With a modal dialog, the limit is not used: Pump returns only when the dialog stops running
    // or the host is aborted.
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
        // Without a modal dialog (Advance), the clock moves to the limit and later entries stay
        // queued.
        if (!modal && due > limitUs) {
            m_clock.WaitUntil(limitUs);
            return;
        }
        // A false return means the wait was interrupted. The current dialog gets m_onInterrupt,
        // and the loop then chooses again.
        if (!m_clock.WaitUntil(due)) {
            if (m_onInterrupt && Current())
                m_onInterrupt(*Current());
            continue;
        }
        // A one-shot action is moved out and erased before it runs, so it may add or remove
        // entries without invalidating `it`.
        if (!it->dlg) {
            auto action = std::move(it->action);
            m_entries.erase(it);
            action();
            continue;
        }
        // Rescheduled before delivery, because the handler may kill or set timers and so
        // invalidate `it`. For example, with a period of 100 ms, due at 1.0 s and the clock at
        // 1.35 s, the next due time is 1.35 s.
        it->dueUs = std::max(it->dueUs + it->periodUs, m_clock.NowUs());
        Deliver(*it->dlg, it->id);
    }
}

void HeadlessHost::Deliver(CDialog& dlg, unsigned id) {
    // While (dialog, id) is listed here, NextDue skips that timer, so nested loops never re-enter
    // its handler.
    m_busy.emplace_back(&dlg, id);
    struct Done {
        HeadlessHost& host;
        CDialog& dlg;
        unsigned id;
        ~Done() {
            std::erase(host.m_busy, std::pair<const CDialog*, unsigned>(&dlg, id));
            // Ticks that fell due while the handler ran are dropped.
            const std::int64_t now = host.m_clock.NowUs();
            // For example, with a period of 100 ms, due at 1.1 s and the handler returning at 1.35
            // s, the due time steps to 1.4 s. Entries with a zero period are skipped, so the loop
            // ends.
            for (Entry& e : host.m_entries)
                if (e.dlg == &dlg && e.id == id && e.periodUs > 0)
                    while (e.dueUs <= now)
                        e.dueUs += e.periodUs;
        }
    } done{*this, dlg, id};
    dlg.OnTimer(id);
}

bool HeadlessHost::Busy(const CDialog* dlg, unsigned id) const {
    return std::find(m_busy.begin(), m_busy.end(), std::pair<const CDialog*, unsigned>(dlg, id)) !=
           m_busy.end();
}

std::vector<HeadlessHost::Entry>::iterator HeadlessHost::NextDue() {
    auto best = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Ties go to the lower seq, so the entry scheduled first runs first.
        if (it->dlg && (!it->dlg->IsRunning() || Busy(it->dlg, it->id)))
            continue;
        if (best == m_entries.end() || it->dueUs < best->dueUs ||
            (it->dueUs == best->dueUs && it->seq < best->seq))
            best = it;
    }
    return best;
}

void HeadlessHost::SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) {
    // Re-arming replaces any earlier entry and counts the period from now.
    KillTimer(dlg, id);
    const std::int64_t period = std::int64_t{elapseMs} * 1000;
    m_entries.push_back({&dlg, id, period, m_clock.NowUs() + period, ++m_seq, {}});
}

void HeadlessHost::KillTimer(CDialog& dlg, unsigned id) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.dlg == &dlg && e.id == id; });
}

void HeadlessHost::DialogEnded(CDialog& dlg) {
    // Only this dialog's timers go; pending After actions stay.
    std::erase_if(m_entries, [&](const Entry& e) { return e.dlg == &dlg; });
}

std::string HeadlessHost::GetText(CDialog& dlg, int controlId) {
    return Text(dlg, controlId);
}

void HeadlessHost::SetText(CDialog& dlg, int controlId, const std::string& text) {
    m_dialogs[&dlg].texts[controlId] = text;
    if (m_onText)
        m_onText(dlg, controlId, text);
}

void HeadlessHost::SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) {
    Progress& p = m_dialogs[&dlg].progress[controlId];
    p = {lower, upper, pos};
    if (m_onProgress)
        m_onProgress(dlg, controlId, p);
}

void HeadlessHost::After(std::int64_t ms, std::function<void()> action) {
    // No dialog and a zero period make this a one-shot entry.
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

void HeadlessHost::Enter() {
    CDialog* dlg = Current();
    if (!dlg || !dlg->IsRunning())
        return;
    if (const int button = dlg->Template().defaultButton; button != 0)
        dlg->OnCommand(button);
    else
        dlg->OnOK();
}

void HeadlessHost::Advance(std::int64_t ms) {
    // Runs everything that falls due within `ms`, leaving the clock at the limit.
    Pump(nullptr, m_clock.NowUs() + ms * 1000);
}

const HeadlessHost::DialogState* HeadlessHost::StateOf(const CDialog* dlg) const {
    auto it = m_dialogs.find(dlg);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

std::string HeadlessHost::Text(const CDialog& dlg, int controlId) const {
    return TextOf(&dlg, controlId);
}

HeadlessHost::Progress HeadlessHost::ProgressOf(const CDialog& dlg, int controlId) const {
    return ProgressOf(&dlg, controlId);
}

std::string HeadlessHost::TextOf(const CDialog* dlg, int controlId) const {
    const DialogState* state = StateOf(dlg);
    if (!state)
        return {};
    auto it = state->texts.find(controlId);
    return it == state->texts.end() ? std::string() : it->second;
}

HeadlessHost::Progress HeadlessHost::ProgressOf(const CDialog* dlg, int controlId) const {
    const DialogState* state = StateOf(dlg);
    if (!state)
        return {};
    auto it = state->progress.find(controlId);
    return it == state->progress.end() ? Progress{} : it->second;
}

int HeadlessHost::Focus(const CDialog& dlg) const {
    const DialogState* state = StateOf(&dlg);
    return state ? state->focus : 0;
}

bool HeadlessHost::WasShown(const CDialog& dlg) const {
    const DialogState* state = StateOf(&dlg);
    return state && state->shown;
}

std::string HeadlessHost::Text(int controlId) const {
    return TextOf(Latest(), controlId);
}

HeadlessHost::Progress HeadlessHost::ProgressOf(int controlId) const {
    return ProgressOf(Latest(), controlId);
}

void HeadlessHost::Type(int controlId, const std::string& text) {
    // Stores the text without calling m_onText, as a user's typing would; the next
    // UpdateData(TRUE) reads it.
    if (const CDialog* dlg = Latest())
        m_dialogs[dlg].texts[controlId] = text;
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

// Returns the previous host so that ScopedDialogHost can put it back.
DialogHost* SetDialogHost(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host;
    return previous;
}
