#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace {
Prompter* g_prompter = nullptr;
} // namespace

int AfxMessageBox(const std::string& text, unsigned type) {
    if (!g_prompter) {
        std::fprintf(stderr, "%s: internal error: no prompter installed for \"%s\"\n", kAppCaption,
                     text.c_str());
        std::abort();
    }
    return g_prompter->Show(text, type);
}

Prompter* SetPrompter(Prompter* prompter) {
    Prompter* previous = g_prompter;
    g_prompter = prompter;
    return previous;
}

int StderrPrompter::Show(const std::string& text, unsigned type) {
    std::fprintf(stderr, "%s: %s\n", kAppCaption, text.c_str());
    std::fflush(stderr);
    return (type & MB_TYPEMASK) == MB_OKCANCEL ? m_questionAnswer : IDOK;
}
