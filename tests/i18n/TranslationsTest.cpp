// Choosing the string table from the user's language and installing it: what
// QCoreApplication::translate("Shell", ...) gives under each locale.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <map>
#include <string>

#include "i18n/ShellTexts.h"
#include "i18n/TsFile.h"
#include "translations/Translations.h"

namespace {
using Env = std::map<std::string, std::string>;

// The lambda captures `env` by value, so the lookup stays valid after temporaries such as
// LookupIn({{"LANG", c.lang}}) are gone. A name absent from the map yields a null QString.
EnvLookup LookupIn(const Env& env) {
    return [env](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? QString() : QString::fromStdString(it->second);
    };
}

// Looks `english` up in the "Shell" context of the translators installed on the application. When
// nothing matches, QCoreApplication::translate returns the source text itself, which the English
// rows and the check after destruction rely on.
QString Shell(const char* english) {
    return QCoreApplication::translate("Shell", english);
}

// One row of the choice table. `env` is the whole fake environment, and `expected` is the table
// ChooseShellTable must pick from it.
struct ChoiceCase {
    const char* what;
    Env env;
    ShellTable expected;
};

// gtest prints a parameter through this overload in failure messages, so a failing row is shown by
// its name rather than by its map.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class ChooseShellTableTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseShellTableTest, FollowsTheUsersLanguage) {
    // The environment reaches ChooseShellTable only through the lookup, so the real process
    // environment plays no part in these cases.
    EXPECT_EQ(ChooseShellTable(LookupIn(GetParam().env)), GetParam().expected);
}

// The region decides the script: CN and SG give Simplified; TW, HK and MO give Traditional. The
// charset after the dot makes no difference, and any other language falls back to English. In
// "lc_messages_over_lang", LC_MESSAGES=zh_TW outranks LANG=zh_CN, so the answer is Traditional. In
// "language_list", fr has no table, so zh_TW decides before zh_CN is reached.
const ChoiceCase kChoices[] = {
    {"nothing_set", {}, ShellTable::English},
    {"C", {{"LANG", "C.UTF-8"}}, ShellTable::English},
    {"german", {{"LANG", "de_DE.UTF-8"}}, ShellTable::English},
    {"unknown_name", {{"LANG", "xx_YY"}}, ShellTable::English},
    {"zh_CN", {{"LANG", "zh_CN.UTF-8"}}, ShellTable::SimplifiedChinese},
    {"zh_SG", {{"LANG", "zh_SG.UTF-8"}}, ShellTable::SimplifiedChinese},
    {"zh_CN_gb18030", {{"LANG", "zh_CN.GB18030"}}, ShellTable::SimplifiedChinese},
    {"zh_TW", {{"LANG", "zh_TW.UTF-8"}}, ShellTable::TraditionalChinese},
    {"zh_TW_big5", {{"LANG", "zh_TW.Big5"}}, ShellTable::TraditionalChinese},
    {"zh_HK", {{"LANG", "zh_HK.UTF-8"}}, ShellTable::TraditionalChinese},
    {"zh_MO", {{"LANG", "zh_MO"}}, ShellTable::TraditionalChinese},
    // Precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG; an empty variable counts as unset.
    {"lc_messages_over_lang",
     {{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
     ShellTable::TraditionalChinese},
    {"lc_all_over_lc_messages",
     {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}},
     ShellTable::English},
    {"language_over_lc_all",
     {{"LANGUAGE", "zh_CN"}, {"LC_ALL", "zh_TW.UTF-8"}},
     ShellTable::SimplifiedChinese},
    {"empty_lc_all_is_unset",
     {{"LC_ALL", ""}, {"LANG", "zh_HK.UTF-8"}},
     ShellTable::TraditionalChinese},
    // LANGUAGE is a list by preference: the first language with a table decides, and
    // a list without one gives English, not the locale.
    {"language_list", {{"LANGUAGE", "fr:zh_TW:zh_CN"}}, ShellTable::TraditionalChinese},
    {"language_list_english_first", {{"LANGUAGE", "en_GB:zh_CN"}}, ShellTable::English},
    {"language_list_without_table",
     {{"LANGUAGE", "fr:de"}, {"LANG", "zh_CN.UTF-8"}},
     ShellTable::English},
};
// Each instance is named after `what`. gtest requires these names to be unique and made only of
// letters, digits and underscores, hence names like zh_CN_gb18030.
INSTANTIATE_TEST_SUITE_P(Locales, ChooseShellTableTest, testing::ValuesIn(kChoices),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                             return std::string(info.param.what);
                         });

// Each test gets its own application, as the desktop program has one.
class InstalledTable : public testing::Test {
  protected:
    // QCoreApplication keeps argc and argv for its whole lifetime. Declaring them before m_app
    // makes them exist before it and outlive it.
    int m_argc = 1;
    // A writable array is needed because argv holds char*. It has 16 chars, which fits
    // "i18n_tests" and its terminator.
    char m_name[16] = "i18n_tests";
    // argv[argc] is nullptr, as for a program's real arguments.
    char* m_argv[2] = {m_name, nullptr};
    // m_translations is declared after the application, so it is destroyed first, while the
    // application it installed into still exists.
    QCoreApplication m_app{m_argc, m_argv};
    ShellTranslations m_translations;
};

// `ready` and `openPrompt` are the expected UTF-8 texts of two shell strings in that locale.
// `qtOk` is Qt's own OK button text.
struct LocaleCase {
    const char* what;
    const char* lang;
    ShellTable table;
    const char* ready;
    const char* openPrompt;
    const char* qtOk; // Qt's own standard button
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.what;
}

// Each locale gets a fresh fixture: its own QCoreApplication and ShellTranslations.
class InstalledTableByLocale : public InstalledTable,
                               public testing::WithParamInterface<LocaleCase> {};

TEST_P(InstalledTableByLocale, ShowsTheLocalesTextsAndKeepsTheCommandsEnglish) {
    const LocaleCase& c = GetParam();
    // Install reports which table it chose, and that must match the choice rules for a LANG-only
    // environment.
    EXPECT_EQ(m_translations.Install(LookupIn({{"LANG", c.lang}})), c.table);
    EXPECT_TRUE(m_translations.ShellLoaded());
    EXPECT_EQ(Shell("Ready"), QString::fromUtf8(c.ready));
    EXPECT_EQ(Shell("Opens an existing document"), QString::fromUtf8(c.openPrompt));
    // Command-like strings must come back unchanged, even under the Chinese tables.
    for (const char* english : {"Flash on normal mode", "Flash on error occurs", "Select COM2 port",
                                "Set Baud rate to 1200 bps", "Starts or stops the protection mode"})
        EXPECT_EQ(Shell(english), QString::fromUtf8(english));
    // Qt's own translations of the same language (Debian's qt6-translations-l10n); its
    // English table is empty, Qt's texts being English already.
    EXPECT_EQ(m_translations.QtLoaded(), c.table != ShellTable::English);
    // Looks up Qt's own translation context, not the shell's. The text depends only on whether
    // Qt's table for the language was loaded.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QString::fromUtf8(c.qtOk));
}

// "hong_kong" gets exactly the zh_TW texts. "unknown_language" (fr_FR) gets English for both the
// shell and Qt.
const LocaleCase kLocales[] = {
    {"simplified", "zh_CN.UTF-8", ShellTable::SimplifiedChinese, "就绪", "打开一个现有文档",
     "确定"},
    {"traditional", "zh_TW.UTF-8", ShellTable::TraditionalChinese, "就緒", "開啟現有的文件",
     "確定"},
    {"hong_kong", "zh_HK.UTF-8", ShellTable::TraditionalChinese, "就緒", "開啟現有的文件", "確定"},
    {"english", "en_US.UTF-8", ShellTable::English, "Ready", "Opens an existing document", "OK"},
    {"unknown_language", "fr_FR.UTF-8", ShellTable::English, "Ready", "Opens an existing document",
     "OK"},
};
INSTANTIATE_TEST_SUITE_P(Locales, InstalledTableByLocale, testing::ValuesIn(kLocales),
                         [](const testing::TestParamInfo<LocaleCase>& info) {
                             return std::string(info.param.what);
                         });

// Every entry of each source reaches the program: the table compiled, embedded and
// looked up by its exact English key.
TEST_F(InstalledTable, EveryEntryOfEachTableIsInTheBinary) {
    // Each locale is paired with the .ts source whose table it should select.
    const std::pair<const char*, const char*> tables[] = {{"en_US.UTF-8", "vennix_en.ts"},
                                                          {"zh_CN.UTF-8", "vennix_zh_CN.ts"},
                                                          {"zh_TW.UTF-8", "vennix_zh_TW.ts"}};
    for (const auto& [lang, file] : tables) {
        SCOPED_TRACE(file);
        // Install is called three times on the same object. Each round's lookups must match that
        // round's file.
        m_translations.Install(LookupIn({{"LANG", lang}}));
        ASSERT_TRUE(m_translations.ShellLoaded());
        const TsFile ts = ReadTsFile(file);
        // The source file and ShellTexts() must list the same number of entries, so an entry added
        // to only one of them fails here.
        ASSERT_EQ(ts.messages.size(), ShellTexts().size());
        // Each source goes back through UTF-8 as the lookup key. On failure, the streamed source
        // text names the entry.
        for (const TsMessage& m : ts.messages)
            EXPECT_EQ(QCoreApplication::translate("Shell", m.source.toUtf8().constData()),
                      m.translation)
                << m.source.toStdString();
    }
}

// The program's own call reads the process environment.
TEST_F(InstalledTable, ReadsTheProcessEnvironment) {
    // Clears every variable that outranks LANG, so zh_SG alone decides. These calls change the
    // real process environment and leave it changed after the test.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        ::unsetenv(name);
    ::setenv("LANG", "zh_SG.UTF-8", 1);
    // With no argument, Install reads the process environment. zh_SG gives Simplified, as in the
    // choice table.
    EXPECT_EQ(m_translations.Install(), ShellTable::SimplifiedChinese);
    EXPECT_EQ(Shell("Ready"), QString::fromUtf8("就绪"));
}

TEST_F(InstalledTable, LeavesTheApplicationWhenDestroyed) {
    {
        // The fixture's m_translations is never installed in this test. Once `scoped` is
        // destroyed, nothing translates "Ready" and the source text returns.
        ShellTranslations scoped;
        scoped.Install(LookupIn({{"LANG", "zh_TW.UTF-8"}}));
        EXPECT_EQ(Shell("Ready"), QString::fromUtf8("就緒"));
    }
    EXPECT_EQ(Shell("Ready"), QString::fromUtf8("Ready"));
}
} // namespace
