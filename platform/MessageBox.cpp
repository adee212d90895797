/*
 * Sends every message of the core to one process-wide prompter, installed by SetPrompter and not
 * owned; with none installed, any message prints its text on stderr and aborts the process.
 * StderrPrompter prints each message and answers by the button part of its type.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace {
Prompter* g_prompter = nullptr;

Prompter& InstalledPrompter(const std::string& text) {
    if (!g_prompter) {
        std::fprintf(stderr, "%s: internal error: no prompter installed for \"%s\"\n", kAppCaption,
                     text.c_str());
        std::abort();
    }
    return *g_prompter;
}
} // namespace

int AfxMessageBox(const std::string& text, unsigned type) {
    return InstalledPrompter(text).Show(text, type);
}

int AfxMessageBox(const std::string& text, unsigned type, const std::string& details) {
    Prompter& p = InstalledPrompter(text);
    // An empty reason takes the plain Show, so no prompter gets an empty detail line.
    return details.empty() ? p.Show(text, type) : p.ShowDetailed(text, type, details);
}

Prompter* SetPrompter(Prompter* prompter) {
    Prompter* previous = g_prompter;
    g_prompter = prompter;
    return previous;
}

int StderrPrompter::Show(const std::string& text, unsigned type) {
    std::fprintf(stderr, "%s: %s\n", kAppCaption, text.c_str());
    std::fflush(stderr);
    // MB_OKCANCEL | MB_ICONQUESTION (0x21) masks to 0x01 and gets the fixed answer; MB_ICONSTOP
    // (0x10) masks to 0 and gets IDOK.
    return (type & MB_TYPEMASK) == MB_OKCANCEL ? m_questionAnswer : IDOK;
}

int StderrPrompter::ShowDetailed(const std::string& text, unsigned type,
                                 const std::string& details) {
    std::fprintf(stderr, "%s: %s\n  (%s)\n", kAppCaption, text.c_str(), details.c_str());
    std::fflush(stderr);
    return (type & MB_TYPEMASK) == MB_OKCANCEL ? m_questionAnswer : IDOK;
}
