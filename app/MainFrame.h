// The main window: menu 128, the accelerators of table 128 as window shortcuts, tool
// bar 128, the status bar's one message pane and the form view. It maps widgets to
// commands and nothing more: every command goes to CVennixApp::OnCommand (which
// hands the view's to CVennixView), and the check marks of the menus and the tool
// bar are read from CVennixView::OnUpdateCommandUI when a menu is about to show and
// after every command. The window cannot be resized or maximised: it is fitted
// around the view at start, after open and new, and when the tool bar moves.
#pragma once

#include <QMainWindow>
#include <map>

class CVennixApp;
class FormView;
class QAction;
class QMenu;
class QStatusBar;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    explicit CMainFrame(CVennixApp& app);

    // Shows "<documentTitle> - <KX64/128> Vennix English Ver 3.2" as the caption.
    void SetDocumentTitle(const QString& documentTitle);
    // The view's initial update: lays the bars out again and fits the window
    // around the view.
    void OnInitialUpdate();
    // Asks the view for every command's state and shows it on the menu items and
    // tool bar buttons.
    void UpdateCommandUI();
    // Runs command `id` as its menu item, button or accelerator does.
    void OnCommand(int id);

    // For tests and screenshots.
    QAction* Action(int id) const;
    QToolBar* ToolBar() const { return m_wndToolBar; }
    FormView* View() const { return m_view; }
    // What the status bar's message pane shows.
    QString StatusText() const;

  private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    QAction* AddCommand(int id, const QString& text);

    CVennixApp& m_app;
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    FormView* m_view = nullptr;
    std::map<int, QAction*> m_actions;
};
