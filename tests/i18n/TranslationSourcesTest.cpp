// The Linguist sources themselves: every entry translated and finished, the three
// tables keyed by exactly the shell's English texts, and the command prompts that stay
// English left English.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "i18n/ShellTexts.h"
#include "i18n/TsFile.h"

namespace {
struct TableSource {
    const char* file;
    const char* language;
    bool chinese;
};
const TableSource kTables[] = {
    {"vennix_en.ts", "en_US", false},
    {"vennix_zh_CN.ts", "zh_CN", true},
    {"vennix_zh_TW.ts", "zh_TW", true},
};

void PrintTo(const TableSource& t, std::ostream* os) {
    *os << t.file;
}

class TranslationSources : public testing::TestWithParam<TableSource> {};

TEST_P(TranslationSources, EveryEntryIsTranslatedAndFinished) {
    const TsFile ts = ReadTsFile(GetParam().file);
    ASSERT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
    EXPECT_EQ(ts.language, GetParam().language);
    ASSERT_FALSE(ts.messages.empty());
    for (const TsMessage& m : ts.messages) {
        SCOPED_TRACE("source \"" + m.source.toStdString() + "\"");
        EXPECT_EQ(m.context, "Shell");
        EXPECT_TRUE(m.hasTranslation);
        EXPECT_FALSE(m.translation.isEmpty());
        EXPECT_TRUE(m.type.isEmpty()) << "translation type=\"" << m.type.toStdString() << "\"";
    }
}

// A key that differs from the English text by one character (the trailing space of
// "Minimize window ", a capital) would never be looked up: the shell would show
// English without anyone noticing.
TEST_P(TranslationSources, KeysAreExactlyTheShellsEnglishTexts) {
    const TsFile ts = ReadTsFile(GetParam().file);
    std::multiset<std::string> keys;
    for (const TsMessage& m : ts.messages)
        keys.insert(m.source.toStdString());
    std::multiset<std::string> expected;
    for (const ShellText& t : ShellTexts())
        expected.insert(t.english);
    EXPECT_EQ(keys, expected);
}

TEST_P(TranslationSources, ChineseOnlyWhereTheTableHasItsOwnText) {
    const TsFile ts = ReadTsFile(GetParam().file);
    for (const ShellText& t : ShellTexts()) {
        SCOPED_TRACE("source \"" + t.english + "\"");
        const QString source = QString::fromStdString(t.english);
        for (const TsMessage& m : ts.messages) {
            if (m.source != source)
                continue;
            // The product name is a name in every language.
            if (!GetParam().chinese || t.keptEnglish || t.english == "Vennix") {
                EXPECT_EQ(m.translation, source);
            } else {
                EXPECT_NE(m.translation, source);
                const bool hasHan =
                    std::any_of(m.translation.begin(), m.translation.end(),
                                [](QChar c) { return c.script() == QChar::Script_Han; });
                EXPECT_TRUE(hasHan) << m.translation.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TranslationSources, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<TableSource>& info) {
                             return std::string(info.param.language);
                         });
} // namespace
