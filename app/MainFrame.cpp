#include "app/MainFrame.h"

#include <QAction>
#include <QLayout>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include "app/FormView.h"
#include "app/Images.h"
#include "app/ShellStrings.h"
#include "app/VennixApp.h"
#include "platform/CmdUI.h"
#include "platform/Resource.h"

namespace {

constexpr int kSeparator = 0;

// Menu 128. The key names are part of the texts (runs of spaces, "ctrl" in lower case
// included); the keys themselves are bound by the accelerator table below.
struct MenuItem {
    const char* text;
    int id; // kSeparator for a separator
};
struct Menu {
    const char* title;
    std::initializer_list<MenuItem> items;
};
const Menu kMenus[] = {
    {"&File",
     {{"&Open...      Ctrl+O", ID_FILE_OPEN},
      {nullptr, kSeparator},
      {"E&xit           Ctrl+x", ID_APP_EXIT}}},
    {"&Protection", {{"&On     Ctrl+P", ID_PROTECTION}}},
    {"&Motion",
     {{"&Flash on normal     Ctrl+I", ID_FLASH_NORMAL},
      {"&Flash on error     Ctrl+T", ID_FLASH_ERROR}}},
    {"&Port",
     {{"&COM1 Ctrl+1", ID_PORT_COM1},
      {"C&OM2 Ctrl+2", ID_PORT_COM2},
      {nullptr, kSeparator},
      {"&Devices...", ID_PORT_DEVICES}}},
    {"&Baud",
     {{"&9600 Ctrl+9", ID_BAUD_9600},
      {"&2400 Ctrl+4", ID_BAUD_2400},
      {"&1200 ctrl+0", ID_BAUD_1200}}},
    {"&About", {{"&About Vennix...", ID_APP_ABOUT}}},
};

// Accelerator table 128. Ctrl+S (the framework's save) is left out: nothing may
// write the opened S2 file.
struct Accelerator {
    QKeyCombination keys;
    int id;
};
const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_X, ID_APP_EXIT},     {Qt::CTRL | Qt::Key_P, ID_PROTECTION},
    {Qt::CTRL | Qt::Key_I, ID_FLASH_NORMAL}, {Qt::CTRL | Qt::Key_T, ID_FLASH_ERROR},
    {Qt::CTRL | Qt::Key_1, ID_PORT_COM1},    {Qt::CTRL | Qt::Key_2, ID_PORT_COM2},
    {Qt::CTRL | Qt::Key_9, ID_BAUD_9600},    {Qt::CTRL | Qt::Key_4, ID_BAUD_2400},
    {Qt::CTRL | Qt::Key_0, ID_BAUD_1200},
};

// Tool bar 128: nine buttons in four groups.
const int kToolBarItems[] = {ID_FILE_OPEN,    kSeparator,     ID_PROTECTION, kSeparator,
                             ID_FLASH_NORMAL, ID_FLASH_ERROR, kSeparator,    ID_PORT_COM1,
                             ID_PORT_COM2,    ID_BAUD_9600,   ID_BAUD_2400,  ID_BAUD_1200};

} // namespace

CMainFrame::CMainFrame(CVennixApp& app) : m_app(app) {
    // A caption, a system menu, a minimise box and a close box; no sizing border and
    // no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    setObjectName(QStringLiteral("MainFrame"));
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    m_view = new FormView(this);
    setCentralWidget(m_view);
    // The layout keeps the window at its size hint, so it follows the tool bar
    // when it docks at another edge or floats, and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    UpdateCommandUI();
}

QAction* CMainFrame::AddCommand(int id, const QString& text) {
    auto [it, added] = m_actions.try_emplace(id, nullptr);
    if (added) {
        it->second = new QAction(text, this);
        it->second->setStatusTip(ShellStrings::Prompt(id));
        it->second->setToolTip(ShellStrings::ToolTip(id));
        connect(it->second, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return it->second;
}

void CMainFrame::CreateMenus() {
    for (const Menu& menu : kMenus) {
        QMenu* popup = menuBar()->addMenu(QString::fromLatin1(menu.title));
        for (const MenuItem& item : menu.items) {
            if (item.id == kSeparator)
                popup->addSeparator();
            else
                popup->addAction(AddCommand(item.id, QString::fromLatin1(item.text)));
        }
        connect(popup, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    }
}

void CMainFrame::CreateToolBar() {
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar128"));
    m_wndToolBar->setIconSize(kToolBarImageSize);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : kToolBarItems) {
        if (id == kSeparator) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action = Action(id);
        action->setIcon(ToolBarIcon(id));
        m_wndToolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CMainFrame::CreateStatusBar() {
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setSizeGripEnabled(false);
    setStatusBar(m_wndStatusBar);
    // The message pane shows a prompt while a menu item is highlighted or the
    // pointer rests on a button; when that ends, it goes back to "Ready".
    connect(m_wndStatusBar, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            m_wndStatusBar->showMessage(ShellStrings::IdleText());
    });
    m_wndStatusBar->showMessage(ShellStrings::IdleText());
}

void CMainFrame::CreateAccelerators() {
    for (const Accelerator& a : kAccelerators) {
        auto* shortcut = new QShortcut(QKeySequence(a.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id = a.id] { OnCommand(id); });
    }
}

void CMainFrame::SetDocumentTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle + QStringLiteral(" - ") + ShellStrings::FrameTitle());
}

void CMainFrame::OnInitialUpdate() {
    layout()->invalidate();
    layout()->activate();
    adjustSize();
}

void CMainFrame::UpdateCommandUI() {
    for (auto& [id, action] : m_actions) {
        CCmdUI state;
        if (!m_app.View().OnUpdateCommandUI(id, &state))
            continue;
        action->setEnabled(state.m_enabled);
        action->setCheckable(state.m_check >= 0);
        action->setChecked(state.m_check > 0);
    }
}

void CMainFrame::OnCommand(int id) {
    // A checkable button has already toggled itself; the view decides the mark.
    UpdateCommandUI();
    m_app.OnCommand(id);
    UpdateCommandUI();
}

QAction* CMainFrame::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QString CMainFrame::StatusText() const {
    return m_wndStatusBar->currentMessage();
}
