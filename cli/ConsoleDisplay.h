// What vennix-cli shows while a flash command runs: the handshake's status line and
// the transfer's progress bar with its percentage, drawn in place on a terminal and
// as plain lines otherwise, the system's messages as "Vennix: <text>" and the
// command line's own notes as "vennix-cli: <text>" on stderr. It is the command
// line's prompter and the headless host's display.
//
// A flash must not die with its terminal: once a write to stdout or stderr fails
// (a closed pipe) that stream gets nothing more, and after a hang-up neither does;
// the run goes on and the questions are still answered.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"

class ConsoleDisplay : public Prompter {
  public:
    // `out` gets the status and progress; it is drawn in place when `inPlace`.
    // Questions are answered `questionAnswer`.
    ConsoleDisplay(std::FILE* out, bool inPlace, int questionAnswer);
    ~ConsoleDisplay() override;
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    // Routes the host's control updates here.
    void Attach(HeadlessHost& host);
    // Ends a line drawn in place, so that what follows starts on its own line.
    void EndLine();
    // A note of the command line's own on stderr: "vennix-cli: <text>".
    void Note(const std::string& text);
    // A line of its own on the progress stream (the flash's closing summary).
    void Line(const std::string& text);

    int Show(const std::string& text, unsigned type) override;

    // The terminal hung up: nothing more is written to it. Async-signal-safe.
    static void HangUp() { s_hungUp = 1; }

  private:
    void OnText(CDialog& dlg, int controlId, const std::string& text);
    void Draw(CDialog& dlg, const std::string& line);
    // Writes `text` to `stream` unless it has failed or the terminal is gone.
    void Put(std::FILE* stream, bool& failed, const std::string& text);

    static volatile std::sig_atomic_t s_hungUp;

    std::FILE* m_out;
    bool m_inPlace;
    int m_questionAnswer;
    bool m_outFailed = false;
    bool m_errFailed = false;
    bool m_lineOpen = false;
    const CDialog* m_lineOwner = nullptr;
    std::string m_lastLine;
    HeadlessHost::Progress m_progress;
    int m_lastPercent = -1;
};
