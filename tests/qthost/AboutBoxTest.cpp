// The shell's About box (template 100) as the Qt host draws it: its texts exactly,
// the icon, a tidy layout, and OK, Enter and Esc each closing it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "QtRig.h"
#include "app/AboutDlg.h"
#include "app/Images.h"

namespace {

// The fixture inherits QtRig, so each test runs with the Qt host and the real prompter installed
// and can use WhenDialog to act on the open window.
class AboutBoxTest : public ::testing::Test, protected QtRig {
  protected:
    // The host gets ShellIcon as its icon source in the constructor, before any test builds a
    // dialog, so the About box's icon label can receive a pixmap.
    AboutBoxTest() { m_host.SetIconSource(ShellIcon); }
};

TEST_F(AboutBoxTest, ShowsTheVersionTheIconAndTheFourSteps) {
    CAboutDlg dlg;
    QStringList texts;
    bool icon = false;
    // The checks run inside DoModal's own event loop, because WhenDialog's timer acts only once
    // this dialog is the active modal window; the OK click at the end is what lets DoModal return.
    WhenDialog([&](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "About Vennix");
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Labels with no text, such as one that shows only a pixmap, add nothing to `texts`
            // but can still set `icon`.
            if (!label->text().isEmpty())
                texts << label->text();
            icon = icon || !label->pixmap().isNull();
        }
        auto* ok = qobject_cast<QPushButton*>(m_host.Control(dlg, IDOK));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        ExpectTidy(window);
        ok->click();
    });
    dlg.DoModal();
    // The texts are compared in the order findChildren gave them; the second label keeps its line
    // breaks and the two spaces after the second step.
    EXPECT_EQ(texts, (QStringList{"Vennix English Version 3.2H.041101",
                                  "Step1: Select COM port and configure it\n"
                                  "Step2: Open S2 record file  \n"
                                  "Step3: Click blue arrow to flash on normal mode\n"
                                  "Step4: Click red arrow to flash if error occurs"}));
    EXPECT_TRUE(icon);
}

TEST_F(AboutBoxTest, OkEnterAndEscCloseIt) {
    const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
        {"OK", [](QDialog* w) { QTest::mouseClick(w->findChild<QPushButton*>(), Qt::LeftButton); }},
        {"Enter", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Return); }},
        {"Esc", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        CAboutDlg dlg;
        WhenDialog(close);
        const int result = dlg.DoModal();
        // Clearing the watchers after each run deletes the stopped timer, so only the next
        // iteration's WhenDialog watches the next dialog.
        m_watchers.clear();
        // Esc is expected to answer IDCANCEL, while the OK click and Enter both answer IDOK.
        EXPECT_EQ(result, std::string(name) == "Esc" ? IDCANCEL : IDOK);
    }
}

} // namespace
