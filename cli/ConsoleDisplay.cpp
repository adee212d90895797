/*
 * Turns the headless host's control updates into console output. Status text and percentage steps
 * go through Draw, which either rewrites one open line or prints whole lines. It also tracks which
 * dialog owns the open line, so that other output first ends that line. Every write goes through
 * Put, which silences a stream for good after it fails or after a hang-up.
 */
#include "cli/ConsoleDisplay.h"

#include <cstdlib>

#include "platform/Dialog.h"
#include "platform/Resource.h"

namespace {
constexpr int kBarWidth = 40;
}

// Set by HangUp from a signal handler; Put checks it before each write.
volatile std::sig_atomic_t ConsoleDisplay::s_hungUp = 0;

ConsoleDisplay::ConsoleDisplay(std::FILE* out, bool inPlace, int questionAnswer)
    : m_out(out), m_inPlace(inPlace), m_questionAnswer(questionAnswer) {}

ConsoleDisplay::~ConsoleDisplay() {
    EndLine();
}

void ConsoleDisplay::Attach(HeadlessHost& host) {
    host.m_onText = [this](CDialog& dlg, int id, const std::string& text) {
        OnText(dlg, id, text);
    };
    // The range and position are only stored; they are drawn when the next percentage text
    // arrives.
    host.m_onProgress = [this](CDialog&, int, const HeadlessHost::Progress& p) { m_progress = p; };
}

void ConsoleDisplay::EndLine() {
    if (m_lineOpen)
        Put(m_out, m_outFailed, "\n");
    m_lineOpen = false;
    m_lineOwner = nullptr;
}

void ConsoleDisplay::Note(const std::string& text) {
    EndLine();
    Put(stderr, m_errFailed, "vennix-cli: " + text + "\n");
}

void ConsoleDisplay::Line(const std::string& text) {
    EndLine();
    Put(m_out, m_outFailed, text + "\n");
}

int ConsoleDisplay::Show(const std::string& text, unsigned type) {
    EndLine();
    Put(stderr, m_errFailed, std::string(kAppCaption) + ": " + text + "\n");
    // Only OK/Cancel questions (the low four bits of `type`) get the configured answer; every
    // other box counts as answered IDOK.
    return (type & 0x0F) == MB_OKCANCEL ? m_questionAnswer : IDOK;
}

void ConsoleDisplay::Put(std::FILE* stream, bool& failed, const std::string& text) {
    // Once `failed` is set, that stream stays silent for the rest of this display's life.
    if (failed || s_hungUp)
        return;
    // With SIGPIPE ignored a closed pipe shows here as an error, not as our end.
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0)
        failed = true;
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
    // Only increases pass: "37" after "36" is drawn, while "0" after "100" is dropped because 0 <=
    // 100.
    if (controlId != IDC_PERCENT || text.empty() || value <= m_lastPercent)
        return;
    m_lastPercent = value;
    if (!m_inPlace) {
        Draw(dlg, text);
        return;
    }
    // Position over range scaled to 40 columns: lower 0, upper 200, pos 50 gives 50 * 40 / 200 =
    // 10 '#'. An empty or inverted range draws no '#'.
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
    // Another dialog's in-place line is ended first, so the two do not overwrite each other.
    if (m_lineOwner != &dlg)
        EndLine();
    if (m_inPlace) {
        // "\r" returns to the start of the line and "\033[K" erases the rest, so a shorter text
        // leaves nothing behind. With no newline, the line stays open.
        Put(m_out, m_outFailed, "\r\033[K" + text);
        m_lineOpen = true;
    } else {
        Put(m_out, m_outFailed, text + "\n");
    }
    m_lastLine = text;
    m_lineOwner = &dlg;
}
