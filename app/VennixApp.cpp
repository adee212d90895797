/*
 * Starts the shell and runs its framework commands. InitInstance sets the settings identity, loads
 * the recent-file list, creates the main window, parses the command line and then opens the named
 * file or an untitled document. The recent-file list lives in memory from LoadStdProfileSettings
 * until ExitInstance, which alone writes it back. Every document change goes through SetTitle,
 * which updates the stored title, the caption and the window's fit.
 */
#include "app/VennixApp.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>

#include "app/AboutDlg.h"
#include "app/CommandLine.h"
#include "app/DevicesDlg.h"
#include "app/MainFrame.h"
#include "app/ShellStrings.h"
#include "platform/Resource.h"
#include "platform/SettingsNames.h"
#include "serial/PortDevices.h"

namespace {
// Settings group that holds the recent-file entries.
const QString kRecentGroup = QStringLiteral("Recent File List");

// Keys are one-based: index 0 gives "File1" and index 3 gives "File4".
QString RecentKey(int index) {
    return QStringLiteral("File%1").arg(index + 1);
}
} // namespace

CVennixApp::CVennixApp() = default;

CVennixApp::~CVennixApp() = default;

bool CVennixApp::InitInstance(const QStringList& args) {
    // This must come before LoadStdProfileSettings and any other default-constructed QSettings,
    // which take their storage location from these two names.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsCompany));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
    LoadStdProfileSettings();

    // The window has to exist before a document opens, because OnFileNew and OpenDocumentFile
    // reach it through SetTitle.
    m_pMainWnd = std::make_unique<CMainFrame>(*this);

    std::vector<std::string> argv;
    for (const QString& arg : args)
        argv.push_back(arg.toStdString());
    const CommandLineInfo info = ParseCommandLine(std::move(argv));
    // COM1/COM2 the command line left alone: the environment, then the saved mapping.
    MapPortsFrom(
        [](const std::string& name) { return qEnvironmentVariable(name.c_str()).toStdString(); },
        [](const std::string& com) {
            // Reads "<ports group>/COM1" or "/COM2"; a missing key yields an empty string.
            return QSettings()
                .value(QString::fromLatin1(kSettingsPortsGroup) + '/' + QString::fromStdString(com))
                .toString()
                .toStdString();
        });
    // When --help or --version was asked for, start-up ends with code 0 and the window is never
    // shown.
    if (PrintInfoRequest(info)) {
        m_exitCode = 0;
        return false;
    }
    if (info.m_action == CommandLineInfo::Action::Error) {
        std::fprintf(stderr, "vennix: %s\nTry 'vennix --help'.\n", info.m_error.c_str());
        m_exitCode = 2;
        return false;
    }
    // With no file named, the untitled document opens; a file that fails to open ends start-up
    // with code 1 before the window shows.
    if (info.m_fileName.empty()) {
        OnFileNew();
    } else if (!OpenDocumentFile(QString::fromStdString(info.m_fileName))) {
        m_exitCode = 1;
        return false;
    }
    m_pMainWnd->show();
    m_pMainWnd->repaint();
    return true;
}

void CVennixApp::ExitInstance() {
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    // All slots are visited so that keys left by a longer earlier list are removed: with two
    // entries, File1 and File2 are written and File3 and File4 are deleted.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        if (i < m_recentFiles.size())
            settings.setValue(RecentKey(i), m_recentFiles[i]);
        else
            settings.remove(RecentKey(i));
    }
}

void CVennixApp::LoadStdProfileSettings() {
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    m_recentFiles.clear();
    // Empty entries are skipped and the others keep their order.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const QString path = settings.value(RecentKey(i)).toString();
        if (!path.isEmpty())
            m_recentFiles.append(path);
    }
}

void CVennixApp::AddToRecentFileList(const QString& path) {
    // Removing before prepending moves a repeated path to the front rather than duplicating it:
    // [a,b,c,d] plus c gives [c,a,b,d], and plus e gives [e,a,b,c].
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > kMaxRecentFiles)
        m_recentFiles.removeLast();
}

void CVennixApp::OnCommand(int id) {
    // The view gets the first chance; when it reports the command handled, the framework's switch
    // is skipped.
    if (m_view.OnCommand(id))
        return;
    switch (id) {
    case ID_FILE_OPEN:
        OnFileOpen();
        break;
    case ID_FILE_NEW:
        OnFileNew();
        break;
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_PORT_DEVICES:
        OnPortDevices();
        break;
    case ID_APP_EXIT:
        m_pMainWnd->close();
        break;
    // Unknown ids are ignored.
    default:
        break;
    }
}

void CVennixApp::OnFileOpen() {
    const QString path = QFileDialog::getOpenFileName(m_pMainWnd.get(), ShellStrings::OpenCaption(),
                                                      QString(), ShellStrings::OpenFilters());
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CVennixApp::OnFileNew() {
    // When the document refuses the new document, the title stays as it was.
    if (!m_doc.OnNewDocument())
        return;
    SetTitle(ShellStrings::UntitledName());
}

void CVennixApp::OnAppAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

void CVennixApp::OnPortDevices() {
    CDevicesDlg dlg(PortRoots{}, m_pMainWnd.get());
    dlg.exec();
}

bool CVennixApp::OpenDocumentFile(const QString& path) {
    // On failure neither the title nor the recent list changes.
    if (!m_doc.OnOpenDocument(path.toStdString()))
        return false;
    const QFileInfo file(path);
    // The absolute path makes one file reached through different relative paths a single recent
    // entry.
    AddToRecentFileList(file.absoluteFilePath());
    SetTitle(file.fileName());
    return true;
}

void CVennixApp::SetTitle(const QString& title) {
    m_title = title;
    m_pMainWnd->SetDocumentTitle(title);
    m_pMainWnd->OnInitialUpdate();
}
