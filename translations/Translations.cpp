#include "translations/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>

#include <cstdlib>
#include <optional>

namespace {
// The table a locale name asks for, or nothing when it names a language we have no
// table for. QLocale reads codesets and modifiers ("zh_TW.Big5", "zh_CN@stroke") and
// fills in the script, so zh_HK and zh_MO come out Traditional, zh_SG Simplified.
std::optional<ShellTable> TableFor(const QString& name) {
    const QLocale locale(name);
    switch (locale.language()) {
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalHanScript ? ShellTable::TraditionalChinese
                                                                : ShellTable::SimplifiedChinese;
    case QLocale::English:
        return ShellTable::English;
    default:
        return std::nullopt;
    }
}
} // namespace

QString SystemEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

ShellTable ChooseShellTable(const EnvLookup& env) {
    // LANGUAGE lists languages by preference; like gettext, take the first one we
    // have, and fall back to English rather than to the locale variables.
    const QString languages = env("LANGUAGE");
    if (!languages.isEmpty()) {
        for (const QString& name : languages.split(u':', Qt::SkipEmptyParts)) {
            if (const auto table = TableFor(name))
                return *table;
        }
        return ShellTable::English;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString name = env(variable);
        if (!name.isEmpty())
            return TableFor(name).value_or(ShellTable::English);
    }
    return ShellTable::English;
}

QString ShellTableSuffix(ShellTable table) {
    switch (table) {
    case ShellTable::SimplifiedChinese:
        return QStringLiteral("zh_CN");
    case ShellTable::TraditionalChinese:
        return QStringLiteral("zh_TW");
    case ShellTable::English:
        break;
    }
    return QStringLiteral("en");
}

ShellTable ShellTranslations::Install(const EnvLookup& env) {
    QCoreApplication::removeTranslator(&m_shell);
    QCoreApplication::removeTranslator(&m_qt);
    const ShellTable table = ChooseShellTable(env);
    const QString suffix = ShellTableSuffix(table);
    m_shellLoaded = m_shell.load(QStringLiteral(":/i18n/vennix_") + suffix) &&
                    QCoreApplication::installTranslator(&m_shell);
    // Qt's own texts (standard buttons, the file dialog), when the system has them.
    m_qtLoaded = m_qt.load(QStringLiteral("qtbase_") + suffix,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                 QCoreApplication::installTranslator(&m_qt);
    return table;
}
