// The desktop's prompter: AfxMessageBox as a QMessageBox captioned "Vennix",
// parented to the innermost modal window (the running dialog) so it stays above
// it, or to the main window when no dialog runs. The icon follows the type
// (MB_ICONSTOP critical, MB_ICONINFORMATION information, no icon named: warning);
// OK or OK/Cancel; Esc answers IDCANCEL where there is a Cancel button and IDOK
// where there is only OK. The shell installs one with ScopedPrompter.
#pragma once

#include <string>

#include "platform/MessageBox.h"

class QWidget;

class QtPrompter : public Prompter {
  public:
    // `mainWindow`: the parent of boxes shown while no modal window is open.
    explicit QtPrompter(QWidget* mainWindow = nullptr) : m_mainWindow(mainWindow) {}

    int Show(const std::string& text, unsigned type) override;
    int ShowDetailed(const std::string& text, unsigned type, const std::string& details) override;

    void SetMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }
    // A reason for the next box only (its "Show Details..." text).
    void SetDetails(std::string details) { m_details = std::move(details); }

  private:
    QWidget* m_mainWindow;
    std::string m_details;
};
