// What vennix-cli shows while a flash command runs: the handshake's status line and
// the transfer's progress bar with its percentage, drawn in place on a terminal and
// as plain lines otherwise, and the system's messages as "Vennix: <text>" on
// stderr. It is the command line's prompter and the headless host's display.
#pragma once

#include <cstdio>
#include <string>

#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"

class ConsoleDisplay : public Prompter {
  public:
    // `out` gets the status and progress; it is drawn in place when `inPlace`.
    ConsoleDisplay(std::FILE* out, bool inPlace, int questionAnswer);
    ~ConsoleDisplay() override;
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    // Routes the host's control updates here.
    void Attach(HeadlessHost& host);
    // Ends a line drawn in place, so that what follows starts on its own line.
    void EndLine();

    int Show(const std::string& text, unsigned type) override;

  private:
    void OnText(CDialog& dlg, int controlId, const std::string& text);
    void Draw(CDialog& dlg, const std::string& line);

    std::FILE* m_out;
    bool m_inPlace;
    StderrPrompter m_messages;
    bool m_lineOpen = false;
    const CDialog* m_lineOwner = nullptr;
    std::string m_lastLine;
    HeadlessHost::Progress m_progress;
    int m_lastPercent = -1;
};
