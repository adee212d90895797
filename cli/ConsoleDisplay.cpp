#include "cli/ConsoleDisplay.h"

#include <cstdlib>

#include "platform/Dialog.h"
#include "platform/Resource.h"

namespace {
constexpr int kBarWidth = 40;
}

ConsoleDisplay::ConsoleDisplay(std::FILE* out, bool inPlace, int questionAnswer)
    : m_out(out), m_inPlace(inPlace), m_messages(questionAnswer) {}

ConsoleDisplay::~ConsoleDisplay() {
    EndLine();
}

void ConsoleDisplay::Attach(HeadlessHost& host) {
    host.m_onText = [this](CDialog& dlg, int id, const std::string& text) {
        OnText(dlg, id, text);
    };
    host.m_onProgress = [this](CDialog&, int, const HeadlessHost::Progress& p) { m_progress = p; };
}

void ConsoleDisplay::EndLine() {
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    m_lineOpen = false;
    m_lineOwner = nullptr;
}

int ConsoleDisplay::Show(const std::string& text, unsigned type) {
    EndLine();
    return m_messages.Show(text, type);
}

void ConsoleDisplay::OnText(CDialog& dlg, int controlId, const std::string& text) {
    if (controlId == IDC_STATUS_TEXT) {
        if (!text.empty())
            Draw(dlg, text);
        return;
    }
    // One transfer runs per command: show each step forward of the percentage; the
    // reset to "0 %" when the transfer ends is no news.
    const int value = std::atoi(text.c_str());
    if (controlId != IDC_PERCENT || text.empty() || value <= m_lastPercent)
        return;
    m_lastPercent = value;
    if (!m_inPlace) {
        Draw(dlg, text);
        return;
    }
    const int span = m_progress.upper - m_progress.lower;
    const long long filled =
        span > 0 ? static_cast<long long>(m_progress.pos - m_progress.lower) * kBarWidth / span : 0;
    std::string bar(static_cast<std::size_t>(kBarWidth), '-');
    for (long long i = 0; i < filled && i < kBarWidth; ++i)
        bar[static_cast<std::size_t>(i)] = '#';
    Draw(dlg, "[" + bar + "] " + text);
}

void ConsoleDisplay::Draw(CDialog& dlg, const std::string& line) {
    const std::string text = std::string(dlg.Template().caption) + " " + line;
    // A new run of a dialog first shows what its last run ended with: no news.
    if (text == m_lastLine)
        return;
    if (m_lineOwner != &dlg)
        EndLine();
    if (m_inPlace) {
        std::fprintf(m_out, "\r\033[K%s", text.c_str());
        m_lineOpen = true;
    } else {
        std::fprintf(m_out, "%s\n", text.c_str());
    }
    std::fflush(m_out);
    m_lastLine = text;
    m_lineOwner = &dlg;
}
