// The application object: start-up (settings, the recent-file list, the document,
// view and main window, the command line), the framework's commands (File > Open,
// Ctrl+N, Exit, About), Port > Devices and the shut-down that stores the recent-file
// list. main() constructs one after QApplication and the dialog host; tests construct
// their own. The document (CVennixDoc) and the view (CVennixView) are the core's; this
// class only ties them to the window.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "flash/VennixView.h"
#include "image/VennixDoc.h"

class CMainFrame;

// How many recently opened files the settings keep.
inline constexpr int kMaxRecentFiles = 4;

class CVennixApp {
  public:
    CVennixApp();
    ~CVennixApp();
    CVennixApp(const CVennixApp&) = delete;
    CVennixApp& operator=(const CVennixApp&) = delete;

    // Start-up with the command line `args` (without the program name, Qt's own
    // options already taken out). Returns true when the main window shows and the
    // event loop should run; false when start-up ends, with ExitCode(): 0 after
    // --help or --version, 1 when the named file could not be opened (after the
    // open's own message), 2 for a bad command line (a message on stderr).
    bool InitInstance(const QStringList& args);
    // Shut-down: stores the recent-file list.
    void ExitInstance();
    int ExitCode() const { return m_exitCode; }

    // Runs command `id`: the view's commands go to CVennixView, the rest are the
    // framework's (open, new, exit, about).
    void OnCommand(int id);
    // File > Open: the file dialog, then OpenDocumentFile.
    void OnFileOpen();
    // Ctrl+N: the untitled document; the packet image files stay as they are.
    void OnFileNew();
    // Shows the About box modally.
    void OnAppAbout();
    // Port > Devices...: the device of COM1 and COM2, chosen and saved.
    void OnPortDevices();
    // Opens `path` as the document (CVennixDoc::OnOpenDocument, which shows its own
    // failure message). On success the caption shows the file's name, the file goes
    // first in the recent-file list and the window is fitted again.
    bool OpenDocumentFile(const QString& path);

    CMainFrame* MainFrame() const { return m_pMainWnd.get(); }
    CVennixView& View() { return m_view; }
    CVennixDoc& Document() { return m_doc; }
    const QStringList& RecentFiles() const { return m_recentFiles; }
    const QString& DocumentTitle() const { return m_title; }

  private:
    void LoadStdProfileSettings();
    void AddToRecentFileList(const QString& path);
    void SetTitle(const QString& title);

    CVennixDoc m_doc;
    CVennixView m_view;
    QStringList m_recentFiles;
    QString m_title;
    int m_exitCode = 0;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
