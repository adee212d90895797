// The shell's string tables: English, Simplified Chinese and Traditional Chinese, built
// into the binary. The desktop application installs them at start-up, before it
// creates any widget; its strings then come from QCoreApplication::translate("Shell",
// "<English text>"). Menus, dialogs and message boxes are not translated.
#pragma once

#include <QString>
#include <QTranslator>

#include <functional>

enum class ShellTable { English, SimplifiedChinese, TraditionalChinese };

// Reads one environment variable; an unset variable reads as empty.
using EnvLookup = std::function<QString(const char* name)>;

QString SystemEnvironment(const char* name);

// The table for the user's language: the first of LANGUAGE (a colon-separated list,
// gettext's order of preference), LC_ALL, LC_MESSAGES and LANG that is set decides.
// zh_CN, zh_SG and other Simplified Chinese -> SimplifiedChinese; zh_TW, zh_HK, zh_MO
// and other Traditional Chinese -> TraditionalChinese; anything else -> English.
ShellTable ChooseShellTable(const EnvLookup& env);

// "en", "zh_CN" or "zh_TW": the suffix of the table's files.
QString ShellTableSuffix(ShellTable table);

// Owns the installed translators for as long as it lives (the application's main
// keeps it on the stack); they leave the application when it is destroyed.
class ShellTranslations {
  public:
    // Installs the shell's table for the user's language and, when the system has
    // them, Qt's own translations of the same language (standard buttons, file dialog).
    // Needs a QCoreApplication. Returns the table chosen.
    ShellTable Install(const EnvLookup& env = SystemEnvironment);

    // Whether the last Install found and installed each table.
    bool ShellLoaded() const { return m_shellLoaded; }
    bool QtLoaded() const { return m_qtLoaded; }

  private:
    QTranslator m_shell;
    QTranslator m_qt;
    bool m_shellLoaded = false;
    bool m_qtLoaded = false;
};
