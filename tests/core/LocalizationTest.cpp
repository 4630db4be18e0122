/*
 * Tests the string-table parser, the language lookup with its English fallback, the handling of
 * missing keys and placeholder replacement. StringTable::parse turns the text into key-value pairs
 * and reports bad input through the log. Localization picks a table per language, either from a
 * given folder or from the compiled-in resources. It also holds an active table as shared state,
 * which the fixture resets after every test.
 */
#include "core/Localization.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::HasSubstr;

class LocalizationTest : public ::testing::Test {
protected:
    // Without this reset, a table made active in one test would stay active in the later ones.
    void TearDown() override { Localization::reset(); }
};

TEST_F(LocalizationTest, ParsesEntriesCommentsAndEscapes) {
    // Covers leading bytes before the first comment, a block comment over two lines and a line
    // comment. It also covers tabs and spaces around the equals sign, two entries on one line, the
    // escaped quote, backslash and newline, a UTF-8 umlaut and an empty value.
    const QByteArray text =
        "\xEF\xBB\xBF/* Table\n   of texts */\n"
        "\"NEVER\" = \"Never\";\n"
        "// a line comment\n"
        "  \"QUOTE\"\t=  \"Say \\\"hi\\\" \\\\ now\\nthen\" ; \"SECOND\" = \"2\";\n"
        "\"UMLAUT\" = \"F\xC3\xBC\x6E\x66\";\n"
        "\"EMPTY\" = \"\";\n";
    LogCapture capture;
    const StringTable table = StringTable::parse(text, u"test.strings"_s);
    // Valid input must log nothing at all.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(table.size(), 5);
    EXPECT_EQ(table.text(u"NEVER"_s), u"Never"_s);
    EXPECT_EQ(table.text(u"QUOTE"_s), u"Say \"hi\" \\ now\nthen"_s);
    EXPECT_EQ(table.text(u"SECOND"_s), u"2"_s);
    EXPECT_EQ(table.text(u"UMLAUT"_s), u"F\u00FCnf"_s);
    EXPECT_EQ(table.text(u"EMPTY"_s), u""_s);
}

TEST_F(LocalizationTest, BadLinesAreSkippedAndLogged) {
    const QByteArray text =
        "\"A\" = \"1\";\n"
        "\"B\" = \"2\"\n"            // no semicolon
        "\"C\" = \"unterminated\n"   // string runs into the line end
        "D = \"4\";\n"               // key not quoted
        "\"E\" = \"bad \\q escape\";\n"
        "\"F\" = \"6\";\n"
        "\"A\" = \"again\";\n"
        "/* never closed\n";
    LogCapture capture;
    // Only A and F survive. The entries without a semicolon, with an unterminated string, with an
    // unquoted key or with an unknown escape are each skipped with a log line. The second A
    // replaces the first and is reported as a duplicate, and the comment left open at the end is
    // reported too.
    const StringTable table = StringTable::parse(text, u"bad.strings"_s);
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.text(u"A"_s), u"again"_s);
    EXPECT_EQ(table.text(u"F"_s), u"6"_s);
    const std::string log = capture.text();
    for (const char* line : {"line 2", "line 3", "line 4", "line 5"}) {
        EXPECT_THAT(log, HasSubstr(std::string("Unreadable entry in bad.strings at ") + line));
    }
    EXPECT_THAT(log, HasSubstr("Duplicate key \"A\" in bad.strings at line 7"));
    EXPECT_THAT(log, HasSubstr("Unterminated comment in bad.strings at line 8"));
}

TEST_F(LocalizationTest, EnglishTableIsCompiledInAndReadsCleanly) {
    LogCapture capture;
    const std::optional<StringTable> english = StringTable::load(u":/strings/en.strings"_s);
    ASSERT_TRUE(english);
    EXPECT_EQ(capture.text(), "");
    // Each of these names must resolve to a table the size of the English one: exact, with a
    // region, unknown, empty or path-like.
    for (const auto& language : {u"en"_s, u"en_US"_s, u"xx"_s, u""_s, u"../en"_s}) {
        EXPECT_EQ(Localization::tableForLanguage(language)->size(), english->size());
    }
}

TEST_F(LocalizationTest, MissingKeysShowAsThemselves) {
    StringTable table;
    table.insert(u"NEVER"_s, u"Never"_s);
    Localization::setActiveTable(std::make_shared<const StringTable>(table));
    EXPECT_EQ(localized(u"NEVER"_s), u"Never"_s);
    // A key missing from the active table is returned as the key itself.
    EXPECT_EQ(localized(u"NO SUCH KEY"_s), u"NO SUCH KEY"_s);

    Localization::setActiveTable(std::make_shared<const StringTable>());
    EXPECT_EQ(localized(u"NEVER"_s), u"NEVER"_s);
    // Placeholders are still replaced when the key is missing, because the key then serves as the
    // text.
    EXPECT_EQ(localized(u"DUE [DATE]"_s, {{u"[DATE]"_s, u"Monday"_s}}), u"DUE Monday"_s);
}

TEST_F(LocalizationTest, LanguageTablesFallBackToEnglish) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A failing ASSERT_TRUE returns only from this lambda, so a failed open skips that one write
    // while the test goes on.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder.path() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(u"en.strings"_s, "\"NEVER\" = \"Never\";\n");
    write(u"de.strings"_s, "\"NEVER\" = \"Nie\";\n");
    const struct {
        QString language;
        QString expected;
    } cases[] = {
        {u"de"_s, u"Nie"_s}, {u"de_AT"_s, u"Nie"_s}, {u"de-CH"_s, u"Nie"_s},
        {u"fr"_s, u"Never"_s}, {u"en"_s, u"Never"_s}, {u"../de"_s, u"Never"_s},
    };
    // de_AT and de-CH fall back to de, whether the region follows an underscore or a hyphen. fr
    // has no file and gets English, and ../de must not reach de.strings, so it gets English as
    // well.
    for (const auto& c : cases) {
        EXPECT_EQ(Localization::tableForLanguage(c.language, folder.path())->text(u"NEVER"_s),
                  c.expected)
            << c.language.toStdString();
    }
    // When the folder does not exist, the German lookup gives an empty table rather than the
    // compiled-in English one.
    EXPECT_TRUE(Localization::tableForLanguage(u"de"_s, folder.path() + u"/none"_s)->isEmpty());
}

TEST_F(LocalizationTest, PlaceholdersAreReplacedInOnePass) {
    const struct {
        QString text;
        PlaceholderReplacements replacements;
        QString expected;
    } cases[] = {
        {u"[COUNT] events due [DATE]"_s,
         {{u"[DATE]"_s, u"today"_s}, {u"[COUNT]"_s, u"3"_s}},
         u"3 events due today"_s},
        // A value holding a placeholder is not replaced again.
        {u"[A] [B]"_s, {{u"[A]"_s, u"[B]"_s}, {u"[B]"_s, u"b"_s}}, u"[B] b"_s},
        {u"[INTERVAL] AGO, [INTERVAL]"_s, {{u"[INTERVAL]"_s, u"2 days"_s}},
         u"2 days AGO, 2 days"_s},
        // The longer placeholder wins where both start.
        {u"[DATE] [DATE]S"_s, {{u"[DATE]"_s, u"x"_s}, {u"[DATE]S"_s, u"y"_s}}, u"x y"_s},
        {u"no placeholders"_s, {{u"[X]"_s, u"1"_s}, {u""_s, u"!"_s}}, u"no placeholders"_s},
    };
    // All replacements happen in one pass over the text, so an inserted value is never searched
    // again. A placeholder that occurs twice is replaced at both places. Where two placeholders
    // start at the same place, the longer one wins, and an empty placeholder matches nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(replacingPlaceholders(c.text, c.replacements), c.expected);
    }
}

}  // namespace
