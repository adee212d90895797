// The main window as a technician meets it: start-up with and without a file, the
// menus with their exact texts and check marks, the tool bar, the status bar's
// prompts, the accelerators, the view's size and colour, the window that fits
// around the view wherever the tool bar goes, File > Open, Ctrl+N and the settings.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <vector>

#include "ModalScript.h"
#include "ShellRig.h"
#include "app/FormView.h"
#include "app/host/DialogUnits.h"
#include "platform/Resource.h"
#include "platform/SettingsNames.h"
#include "support/Files.h"
#include "translations/Translations.h"

namespace {

const QString kUntitledCaption = QStringLiteral("Untitled - <KX64/128> Vennix English Ver 3.2");

// The menu bar as the user reads it: each menu's title and its items ("-" for a
// separator), with "[x]" after an item that carries a check mark.
std::vector<std::vector<QString>> MenuBarText(CMainFrame& frame) {
    std::vector<std::vector<QString>> menus;
    for (QAction* top : frame.menuBar()->actions()) {
        std::vector<QString> menu{top->text()};
        emit top->menu()->aboutToShow(); // the check marks are read when a menu opens
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator())
                menu.push_back(QStringLiteral("-"));
            else
                menu.push_back(item->text() + (item->isChecked() ? QStringLiteral(" [x]") : ""));
        }
        menus.push_back(menu);
    }
    return menus;
}

// The commands whose item or button carries a check mark.
std::vector<int> Checked(CMainFrame& frame) {
    std::vector<int> ids;
    for (int id :
         {ID_PROTECTION, ID_PORT_COM1, ID_PORT_COM2, ID_BAUD_9600, ID_BAUD_2400, ID_BAUD_1200,
          ID_FLASH_NORMAL, ID_FLASH_ERROR, ID_FILE_OPEN, ID_APP_EXIT, ID_APP_ABOUT}) {
        if (frame.Action(id)->isChecked())
            ids.push_back(id);
    }
    return ids;
}

// Waits (up to 5 s, running the event loop) until `condition` holds.
template <class Condition> bool Eventually(Condition condition) {
    return QTest::qWaitFor(condition, 5000);
}

std::string Str(const QString& text) {
    return text.toStdString();
}
std::string Str(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

QSize FormPixels() {
    return DialogUnitsToPixels(FormFont(), kFormDialogUnits);
}

// Presses the mouse on `from` in `bar`, moves it in steps to `to` and releases it
// there, as a hand on the handle does (the mouse events as the window system
// delivers them, so the bar sees the button held while it moves).
void DragToolBar(QToolBar& bar, QPoint from, QPoint to) {
    const QPoint origin = bar.mapToGlobal(QPoint(0, 0)); // the bar moves once it floats
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, origin + at, button, held, Qt::NoModifier);
        QApplication::sendEvent(&bar, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 10, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class ShellTest : public ::testing::Test {
  protected:
    ShellRig m_rig;
};

TEST_F(ShellTest, StartsWithoutAFile) {
    ASSERT_TRUE(m_rig.Start());
    CMainFrame& frame = *m_rig.Frame();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle(), kUntitledCaption);

    const std::vector<std::vector<QString>> menus{
        {"&File", "&Open...      Ctrl+O", "-", "E&xit           Ctrl+x"},
        {"&Protection", "&On     Ctrl+P [x]"},
        {"&Motion", "&Flash on normal     Ctrl+I", "&Flash on error     Ctrl+T"},
        {"&Port", "&COM1 Ctrl+1 [x]", "C&OM2 Ctrl+2", "-", "&Devices..."},
        {"&Baud", "&9600 Ctrl+9", "&2400 Ctrl+4 [x]", "&1200 ctrl+0"},
        {"&About", "&About Vennix..."},
    };
    EXPECT_EQ(MenuBarText(frame), menus);
    // The keys are in the texts; no action carries a shortcut Qt would draw again.
    for (QAction* top : frame.menuBar()->actions()) {
        for (QAction* item : top->menu()->actions())
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
    }

    // Nine buttons in four groups, with their tool tips.
    std::vector<std::vector<QString>> groups{{}};
    for (QAction* a : frame.ToolBar()->actions()) {
        if (a->isSeparator())
            groups.emplace_back();
        else
            groups.back().push_back(a->toolTip());
    }
    const std::vector<std::vector<QString>> expected{
        {"Open"},
        {"Protection mode"},
        {"Flash normal", "Flash Error"},
        {"Select COM1", "Select COM2", "9600 bps", "2400 bps", "1200 bps"}};
    EXPECT_EQ(groups, expected);
    for (QAction* a : frame.ToolBar()->actions()) {
        if (!a->isSeparator()) {
            EXPECT_EQ(a->icon().actualSize(QSize(64, 64)), QSize(34, 29));
        }
    }
    EXPECT_EQ(frame.ToolBar()->iconSize(), QSize(34, 29));
    EXPECT_TRUE(frame.ToolBar()->isMovable());
    EXPECT_TRUE(frame.ToolBar()->isFloatable());
    EXPECT_EQ(frame.ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar()), Qt::TopToolBarArea);
    EXPECT_EQ(Checked(frame), (std::vector<int>{ID_PROTECTION, ID_PORT_COM1, ID_BAUD_2400}));

    EXPECT_EQ(frame.StatusText(), "Ready");
    // Every command's status-bar prompt, as its item or button shows it.
    const std::vector<std::pair<int, QString>> prompts{
        {ID_FLASH_ERROR, "Flash on error occurs"},
        {ID_FLASH_NORMAL, "Flash on normal mode"},
        {ID_PROTECTION, "Starts or stops the protection mode"},
        {ID_PORT_COM1, "Select COM1 port"},
        {ID_PORT_COM2, "Select COM2 port"},
        {ID_PORT_DEVICES, "Choose the serial device for COM1 and COM2"},
        {ID_BAUD_9600, "Set Baud rate to 9600 bps"},
        {ID_BAUD_2400, "Set Baud rate to 2400 bps"},
        {ID_BAUD_1200, "Set Baud rate to 1200 bps"},
        {ID_FILE_OPEN, "Opens an existing document"},
        {ID_APP_EXIT, "Quits the application; prompts to save documents"},
        {ID_APP_ABOUT, "displays the program information and copyright"},
    };
    for (const auto& [id, prompt] : prompts)
        EXPECT_EQ(frame.Action(id)->statusTip(), prompt) << id;

    // The view: exactly form 101, all dark blue.
    EXPECT_EQ(frame.View()->size(), FormPixels());
    const QImage shot = frame.grab().toImage();
    const QRect view(frame.View()->mapTo(&frame, QPoint(0, 0)), frame.View()->size());
    for (QPoint p : {view.topLeft(), view.center(), view.bottomRight()})
        EXPECT_EQ(shot.pixelColor(p), QColor(0, 64, 128)) << p.x() << "," << p.y();
    EXPECT_NE(shot.pixelColor(view.topLeft() - QPoint(0, 1)), QColor(0, 64, 128));

    // Fixed size: minimisable, neither resizable nor maximisable.
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    const Qt::WindowFlags flags = frame.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QSize size = frame.size();
    frame.resize(size + QSize(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(frame.size(), size);
    EXPECT_FALSE(frame.windowIcon().isNull());
}

TEST_F(ShellTest, StartsWithAFileOpenedBeforeTheWindowShows) {
    ASSERT_TRUE(m_rig.Start({ShellRig::SampleFile()}));
    EXPECT_EQ(m_rig.Frame()->windowTitle(),
              QStringLiteral("sample.s2 - <KX64/128> Vennix English Ver 3.2"));
    EXPECT_FALSE(ReadFile(m_rig.m_cwd / "tmp.bin").empty());
    EXPECT_FALSE(ReadFile(m_rig.m_cwd / "tmp.txt").empty());
    EXPECT_EQ(m_rig.m_app.RecentFiles(), QStringList{ShellRig::SampleFile()});
    EXPECT_EQ(m_rig.Frame()->View()->size(), FormPixels());
}

TEST_F(ShellTest, AFileThatCannotBeOpenedEndsStartUpAfterItsMessage) {
    const QString missing = QString::fromStdString(m_rig.m_cwd / "missing.s2");
    ModalScript script;
    script.Then(script.Answer(QMessageBox::Ok));
    EXPECT_FALSE(m_rig.Start({missing}));
    EXPECT_EQ(m_rig.m_app.ExitCode(), 1);
    EXPECT_FALSE(m_rig.Frame()->isVisible());
    ASSERT_EQ(script.Messages().size(), 1u);
    EXPECT_EQ(script.Messages()[0].rfind("Cannot open file " + missing.toStdString() + ":", 0), 0u)
        << script.Messages()[0];
    EXPECT_TRUE(m_rig.m_app.RecentFiles().isEmpty());
}

TEST_F(ShellTest, CommandLine) {
    struct Case {
        QStringList args;
        bool runs;
        int exitCode;
    };
    const std::vector<Case> cases{
        {{"--help"}, false, 0},  {{"--version"}, false, 0},
        {{"--bogus"}, false, 2}, {{"a.s2", "b.s2"}, false, 2},
        {{"--com1"}, false, 2},  {{"--com1", "/dev/null", "--com2=/dev/zero"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ShellRig rig;
        EXPECT_EQ(rig.Start(c.args), c.runs);
        EXPECT_EQ(rig.m_app.ExitCode(), c.exitCode);
    }
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyS0"); // the rigs put the defaults back
}

TEST_F(ShellTest, PortOptionsPointTheComPortsAtTheirDevices) {
    ASSERT_TRUE(m_rig.Start({"--com1", "/dev/vennix-nowhere-1", "--com2=/dev/vennix-nowhere-2"}));
    EXPECT_EQ(PortDevicePath(0), "/dev/vennix-nowhere-1");
    EXPECT_EQ(PortDevicePath(1), "/dev/vennix-nowhere-2");
}

// The window in the user's language: the idle text and the Open prompt come from the
// Chinese tables, the commands of the flash tool keep their English prompts and tips.
TEST(ShellLanguageTest, TheChineseTablesReachTheWindow) {
    struct Case {
        const char* lang;
        QString ready;
        QString openPrompt;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", QString::fromUtf8("就绪"), QString::fromUtf8("打开一个现有文档")},
        {"zh_TW.UTF-8", QString::fromUtf8("就緒"), QString::fromUtf8("開啟現有的文件")},
        {"fr_FR.UTF-8", "Ready", "Opens an existing document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ShellTranslations translations;
        translations.Install([&c](const char* name) {
            return std::string(name) == "LANG" ? QString::fromLatin1(c.lang) : QString();
        });
        ShellRig rig;
        ASSERT_TRUE(rig.Start({}));
        CMainFrame& frame = *rig.Frame();
        EXPECT_EQ(frame.StatusText(), c.ready);
        EXPECT_EQ(frame.Action(ID_FILE_OPEN)->statusTip(), c.openPrompt);
        EXPECT_EQ(frame.Action(ID_FLASH_NORMAL)->statusTip(), "Flash on normal mode");
        EXPECT_EQ(frame.Action(ID_FLASH_NORMAL)->toolTip(), "Flash normal");
        EXPECT_EQ(frame.Action(ID_PORT_COM2)->statusTip(), "Select COM2 port");
        EXPECT_EQ(frame.Action(ID_BAUD_1200)->statusTip(), "Set Baud rate to 1200 bps");
        EXPECT_EQ(frame.Action(ID_PROTECTION)->statusTip(), "Starts or stops the protection mode");
    }
}

// Each accelerator, pressed on the window: which check marks it leaves, or which
// modal window it opens (answered so that nothing else changes).
TEST_F(ShellTest, Accelerators) {
    ASSERT_TRUE(
        m_rig.Start({"--com1", "/dev/vennix-nowhere-1", "--com2", "/dev/vennix-nowhere-2"}));
    CMainFrame& frame = *m_rig.Frame();
    struct Case {
        Qt::Key key;
        std::vector<int> checked; // the marks afterwards
        const char* modalCaption; // a dialog it opens (closed with Esc), or null
        std::string message;      // a message box it shows (answered OK), or empty
    };
    const std::vector<int> start{ID_PROTECTION, ID_PORT_COM1, ID_BAUD_2400};
    const std::vector<Case> cases{
        {Qt::Key_1, {ID_PROTECTION, ID_PORT_COM2, ID_BAUD_2400}, nullptr, ""},
        {Qt::Key_2, {ID_PROTECTION, ID_PORT_COM1, ID_BAUD_2400}, nullptr, ""},
        {Qt::Key_9, {ID_PROTECTION, ID_PORT_COM1, ID_BAUD_9600}, nullptr, ""},
        {Qt::Key_0, {ID_PROTECTION, ID_PORT_COM1, ID_BAUD_1200}, nullptr, ""},
        {Qt::Key_4, start, nullptr, ""},
        {Qt::Key_P, start, "Password", ""},
        {Qt::Key_O, start, "Open", ""},
        {Qt::Key_I, start, nullptr, "Read BIN file data error!"}, // no tmp.bin: refused
        {Qt::Key_T, start, nullptr, "Read BIN file data error!"},
        {Qt::Key_S, start, nullptr, ""}, // not bound: nothing may write the S2 file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(Qt::CTRL | c.key).toString().toStdString());
        ModalScript script;
        if (c.modalCaption) {
            script.Then(ModalScript::OnDialog(c.modalCaption, [](QDialog& d) {
                QTest::keyClick(&d, Qt::Key_Escape);
                return true;
            }));
        }
        if (!c.message.empty())
            script.Then(script.Answer(QMessageBox::Ok));
        // A window manager gives the focus back when a dialog closes; offscreen, we do.
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, c.key, Qt::ControlModifier);
        EXPECT_TRUE(script.Finished());
        if (!c.message.empty()) {
            EXPECT_EQ(script.Messages(), std::vector<std::string>{c.message});
        }
        EXPECT_EQ(Checked(frame), c.checked);
        EXPECT_EQ(frame.windowTitle(), kUntitledCaption);
        EXPECT_TRUE(frame.isVisible());
    }
}

TEST_F(ShellTest, CtrlXClosesTheWindowAndTheSettingsKeepTheRecentFiles) {
    ASSERT_TRUE(m_rig.Start({ShellRig::SampleFile()}));
    QTest::keyClick(m_rig.Frame(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(m_rig.Frame()->isVisible()); // the last window: the event loop ends
    m_rig.m_app.ExitInstance();

    const QSettings settings(QString::fromLatin1(kSettingsCompany),
                             QString::fromLatin1(kSettingsApplication));
    EXPECT_EQ(settings.value("Recent File List/File1").toString(), ShellRig::SampleFile());

    // The next start reads the list back; four files at most, the newest first.
    ShellRig next;
    const QString copy = QString::fromStdString(next.m_cwd / "copy.s2");
    QFile::copy(ShellRig::SampleFile(), copy);
    ASSERT_TRUE(next.Start());
    EXPECT_EQ(next.m_app.RecentFiles(), QStringList{ShellRig::SampleFile()});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(next.m_app.OpenDocumentFile(i % 2 ? ShellRig::SampleFile() : copy));
    EXPECT_EQ(next.m_app.RecentFiles(), (QStringList{ShellRig::SampleFile(), copy}));
    next.m_app.ExitInstance();
    ShellRig third;
    ASSERT_TRUE(third.Start());
    EXPECT_EQ(third.m_app.RecentFiles(), (QStringList{ShellRig::SampleFile(), copy}));
}

TEST_F(ShellTest, FileOpenThroughTheDialogThenCtrlNRenewsTheDocument) {
    ASSERT_TRUE(m_rig.Start());
    CMainFrame& frame = *m_rig.Frame();
    const QSize windowSize = frame.size();
    const QString inCwd = QString::fromStdString(m_rig.m_cwd / "sample.s2");
    ASSERT_TRUE(QFile::copy(ShellRig::SampleFile(), inCwd));
    QStringList filters;
    ModalScript script;
    script.Then([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog)
            return false;
        filters = dialog->nameFilters();
        // As a user does: go to the file's folder (where the dialog starts depends on
        // where the last one ended), type its name. selectFile leaves a focused name
        // field alone, so the text goes into the field itself.
        dialog->setDirectory(QFileInfo(inCwd).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(QFileInfo(inCwd).fileName());
        QMetaObject::invokeMethod(dialog, "accept"); // as the Open button does
        return !dialog->isVisible(); // the view may still be loading: again next time
    });
    frame.Action(ID_FILE_OPEN)->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(filters, (QStringList{"s2 Files (*.s2)", "All Files (*)"}));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("sample.s2 - <KX64/128> Vennix English Ver 3.2"));
    const std::string image = ReadFile(m_rig.m_cwd / "tmp.bin");
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(frame.size(), windowSize);

    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame.windowTitle(), kUntitledCaption);
    EXPECT_EQ(ReadFile(m_rig.m_cwd / "tmp.bin"), image); // the packet image stays
    EXPECT_EQ(frame.size(), windowSize);
    EXPECT_EQ(frame.View()->size(), FormPixels());
}

TEST_F(ShellTest, AFailedOpenKeepsTheCaption) {
    ASSERT_TRUE(m_rig.Start({ShellRig::SampleFile()}));
    const QString caption = m_rig.Frame()->windowTitle();
    WriteFile(m_rig.m_cwd / "bad.s2", "S2 not a record\n");
    ModalScript script;
    script.Then(script.Answer(QMessageBox::Ok));
    EXPECT_FALSE(m_rig.m_app.OpenDocumentFile(QString::fromStdString(m_rig.m_cwd / "bad.s2")));
    EXPECT_EQ(script.Messages(), std::vector<std::string>{"Wrong S2 file structure!"});
    EXPECT_EQ(m_rig.Frame()->windowTitle(), caption);
}

TEST_F(ShellTest, StatusBarShowsThePromptOfAHighlightedItemOrHoveredButton) {
    ASSERT_TRUE(m_rig.Start());
    CMainFrame& frame = *m_rig.Frame();

    // The Port menu opened from the menu bar, the pointer on COM2.
    QAction* portMenu = frame.menuBar()->actions().at(3);
    frame.menuBar()->setActiveAction(portMenu);
    QMenu* menu = portMenu->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(frame.Action(ID_PORT_COM2)).center());
    EXPECT_TRUE(Eventually([&] {
        return frame.StatusText() == QStringLiteral("Select COM2 port");
    })) << Str(frame.StatusText());
    QTest::keyClick(menu, Qt::Key_Down); // the next item: Devices, past the separator
    EXPECT_TRUE(Eventually([&] {
        return frame.StatusText() == QStringLiteral("Choose the serial device for COM1 and COM2");
    })) << Str(frame.StatusText());
    QTest::keyClick(menu, Qt::Key_Down); // round again to COM1
    EXPECT_TRUE(Eventually([&] {
        return frame.StatusText() == QStringLiteral("Select COM1 port");
    })) << Str(frame.StatusText());
    menu->close();
    frame.menuBar()->setActiveAction(nullptr);
    EXPECT_TRUE(Eventually([&] { return frame.StatusText() == QStringLiteral("Ready"); }))
        << Str(frame.StatusText());

    // The pointer resting on the blue arrow.
    QWidget* button = frame.ToolBar()->widgetForAction(frame.Action(ID_FLASH_NORMAL));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Flash normal"));
    QTest::mouseMove(button);
    EXPECT_TRUE(Eventually([&] {
        return frame.StatusText() == QStringLiteral("Flash on normal mode");
    })) << Str(frame.StatusText());
    QTest::mouseMove(frame.View());
    EXPECT_TRUE(Eventually([&] { return frame.StatusText() == QStringLiteral("Ready"); }))
        << Str(frame.StatusText());
}

TEST_F(ShellTest, TheViewKeepsItsSizeWhereverTheToolBarGoes) {
    ASSERT_TRUE(m_rig.Start());
    CMainFrame& frame = *m_rig.Frame();
    QToolBar& bar = *frame.ToolBar();
    const QSize atTop = frame.size();

    frame.addToolBar(Qt::LeftToolBarArea, &bar);
    QApplication::processEvents();
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_EQ(frame.View()->size(), FormPixels());
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_GT(frame.height(), atTop.height()); // nine buttons stand higher than the form
    EXPECT_NE(frame.size(), atTop);

    // Dragged off its dock by the handle, it floats; the window shrinks around the view.
    frame.addToolBar(Qt::TopToolBarArea, &bar);
    QApplication::processEvents();
    EXPECT_EQ(frame.size(), atTop);
    QStyleOptionToolBar option;
    option.initFrom(&bar);
    option.features = QStyleOptionToolBar::Movable;
    option.state |= QStyle::State_Horizontal;
    const QPoint handle =
        bar.style()->subElementRect(QStyle::SE_ToolBarHandle, &option, &bar).center();
    DragToolBar(bar, handle, handle + QPoint(300, 400));
    EXPECT_TRUE(Eventually([&] { return bar.isFloating(); }));
    EXPECT_TRUE(Eventually([&] { return frame.View()->size() == FormPixels(); }))
        << Str(frame.View()->size());
    EXPECT_TRUE(Eventually([&] { return frame.height() < atTop.height(); }))
        << Str(frame.size()) << " " << Str(atTop);
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
}

TEST_F(ShellTest, AboutOpensTheAboutBox) {
    ASSERT_TRUE(m_rig.Start());
    ModalScript script;
    script.Then(ModalScript::OnDialog(
        "About Vennix", [](QDialog& d) { return ModalScript::ClickButton(d, "OK"); }));
    m_rig.Frame()->Action(ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(script.Finished());
}

} // namespace
