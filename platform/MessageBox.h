// AfxMessageBox: the one way the core tells the user something or asks a question.
// Whoever hosts the core installs a Prompter: the desktop application shows a real
// message box captioned "Vennix", the command line prints to stderr, and tests script
// the answers and record every message. A message with no installed prompter is a
// programming error: the process aborts with a clear message rather than guess an answer.
#pragma once

#include <string>

#include "platform/Types.h"

inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// The parts of a type: its buttons and its icon.
inline constexpr unsigned MB_TYPEMASK = 0x0F;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr const char* kAppCaption = "Vennix";

class Prompter {
  public:
    virtual ~Prompter() = default;
    // Shows `text` with the buttons and icon of `type`; returns IDOK or IDCANCEL.
    virtual int Show(const std::string& text, unsigned type) = 0;
    // The same with the reason behind it that the caller knows (an OS error): the
    // desktop puts it under "Show Details...", the command line prints it below
    // the message. The message text itself stays as given.
    virtual int ShowDetailed(const std::string& text, unsigned type, const std::string& details) {
        (void)details;
        return Show(text, type);
    }
};

// Shows a message through the installed prompter; returns the user's answer
// (IDOK for a box with only an OK button).
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// The same with the reason behind the message (empty: none).
int AfxMessageBox(const std::string& text, unsigned type, const std::string& details);

// Installs `prompter` (not owned; nullptr restores the default); returns the previous one.
Prompter* SetPrompter(Prompter* prompter);

// Installs a prompter for the lifetime of the object.
class ScopedPrompter {
  public:
    explicit ScopedPrompter(Prompter& prompter) : m_previous(SetPrompter(&prompter)) {}
    ~ScopedPrompter() { SetPrompter(m_previous); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

  private:
    Prompter* m_previous;
};

// The command line's prompter: prints "Vennix: <text>" on stderr (and the reason,
// when there is one, on the next line) and answers questions with a fixed answer.
class StderrPrompter : public Prompter {
  public:
    explicit StderrPrompter(int questionAnswer = IDCANCEL) : m_questionAnswer(questionAnswer) {}
    int Show(const std::string& text, unsigned type) override;
    int ShowDetailed(const std::string& text, unsigned type, const std::string& details) override;
    void SetQuestionAnswer(int answer) { m_questionAnswer = answer; }

  private:
    int m_questionAnswer;
};
