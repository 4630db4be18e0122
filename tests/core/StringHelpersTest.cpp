/*
 * Tests the text helpers for one-line and file-name cleaning, version comparison with its log
 * lines, initials, joining, capitalizing, lorem-ipsum prefixes and grapheme counting. Each test
 * feeds literal inputs and compares whole results, and where a helper logs, it compares the
 * captured log too.
 */
#include "core/StringHelpers.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

using namespace strings;

using namespace Qt::Literals::StringLiterals;

TEST(StringHelpers, SingleLineSanitized) {
    // CR and LF each become a space, so "a\r\nb" gives "a  b". Blanks at both ends are trimmed,
    // including U+2028, U+00A0, U+3000 and U+0085.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"  a\r\nb\t "_s, u"a  b"_s},
        {u" \t\r\n \u2028\u00A0"_s, u""_s},
        {u"\u3000title\u0085"_s, u"title"_s},
        // Latin-1 texts: blanks at the ends (a no-break space too) go, the
        // rest stays as it is.
        {u" 10:00 Caf\u00E9 \u00BFs\u00ED?"_s, u"10:00 Caf\u00E9 \u00BFs\u00ED?"_s},
        {u"\u00A0Anna ~ Tom\u00A0"_s, u"Anna ~ Tom"_s},
        {u"a\u007F\u0080b\u00AD"_s, u"a\u007F\u0080b\u00AD"_s},
        // Noncharacters and unassigned code points go.
        {u"a\uFDD0b\uFFFEc\U0010FFFF\u0378d"_s, u"abcd"_s},
        // An unpaired surrogate cannot be shown either.
        {QString(u"x"_s) + QChar(0xD800) + u"y"_s, u"xy"_s},
        // Emoji of recent Unicode versions, private-use characters, line
        // separators inside and other scripts stay.
        {u"\U0001F600 \U0001FAE8 \U0001F9D1\u200D\U0001F4BB caf\u00E9 \uE000 \u05D0"_s,
         u"\U0001F600 \U0001FAE8 \U0001F9D1\u200D\U0001F4BB caf\u00E9 \uE000 \u05D0"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(singleLineSanitized(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(StringHelpers, RemovingLineBreaksAndTabs) {
    // Unlike singleLineSanitized, line breaks and tabs are dropped rather than replaced. Outer
    // spaces and U+2028 are kept.
    EXPECT_EQ(removingLineBreaksAndTabs(u"a\tb\nc"_s), u"abc"_s);
    EXPECT_EQ(removingLineBreaksAndTabs(u"a\r\nb"_s), u"ab"_s);
    EXPECT_EQ(removingLineBreaksAndTabs(u" a\u2028b "_s), u" a\u2028b "_s);
}

TEST(StringHelpers, FileNameSanitized) {
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"Report: 1/2\n"_s, u"Report_ 1_2"_s},
        {u"a\u2029b\u0085c\u0007d\u200Be\uFFFFf"_s, u"abcdef"_s},
        {u"..\\x \U0001F600"_s, u"..\\x \U0001F600"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameSanitized(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(StringHelpers, IsLowerVersionComparesNumbersAndWarnsAboutZeros) {
    // Components compare as numbers, so 1.2 < 1.10 and 2 < 10, and a shorter version that is a
    // prefix of the other is lower. A zero after the first component, a non-numeric part, empty
    // text or an oversized component logs a line naming that string, yet the comparison still
    // answers, e.g. 1.2 is lower than 1.2.0.
    const struct {
        const char* version;
        const char* other;
        bool lower;
        const char* output;
    } cases[] = {
        {"1.2", "1.10", true, ""},
        {"2", "10", true, ""},
        {"1.2", "1.2.1", true, ""},
        {"1.2.1", "1.2", false, ""},
        {"1.2", "1.2", false, ""},
        {"1.2", "1.2.0", true, "Compared version string should not contain zeros:  1.2.0\n"},
        {"1.2.0", "1.2", false, "Version string should not contain zeros:  1.2.0\n"},
        {"1.a", "1.1", true, "Version string should not contain zeros:  1.a\n"},
        {"3", "0.1", false, ""},
        {"3", "1.0", false, "Compared version string should not contain zeros:  1.0\n"},
        {"", "1", true, "Version string should not contain zeros:  \n"},
        {"1.-2", "1.1", true, ""},
        {"1.99999999999999999999", "1.1", true,
         "Version string should not contain zeros:  1.99999999999999999999\n"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(isLowerVersion(QString::fromUtf8(c.version), QString::fromUtf8(c.other)),
                  c.lower)
            << c.version << " vs " << c.other;
        EXPECT_EQ(capture.text(), c.output) << c.version << " vs " << c.other;
    }
}

TEST(StringHelpers, InitialsTakeWholeCharactersUpperCased) {
    EXPECT_EQ(initials(u"  anna  maria"_s), u"AM"_s);
    // ß upper-cases to the two letters SS, so one initial can be longer than one character.
    EXPECT_EQ(initials(u"\u00DFigrid"_s), u"SS"_s);
    // A family emoji and an accented letter made of two code points each
    // stay whole.
    EXPECT_EQ(initials(u"\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301va"_s),
              u"\U0001F468\u200D\U0001F469\u200D\U0001F467E\u0301"_s);
    // Empty or blank text has no initials.
    EXPECT_EQ(initials(u""_s), std::nullopt);
    EXPECT_EQ(initials(u"   "_s), std::nullopt);
}

TEST(StringHelpers, JoinedNonEmptyAndAppendingColon) {
    // Empty parts are skipped, so no separator is doubled. Only empty parts, or none at all, give
    // empty text.
    EXPECT_EQ(joinedNonEmpty({u"a"_s, u""_s, u"b"_s}, u", "_s), u"a, b"_s);
    EXPECT_EQ(joinedNonEmpty({u""_s, u""_s}, u", "_s), u""_s);
    EXPECT_EQ(joinedNonEmpty({}, u", "_s), u""_s);
    EXPECT_EQ(appendingColon(u"Title"_s), u"Title:"_s);
}

TEST(StringHelpers, CapitalizedWordsEnclosed) {
    // Underscores become spaces, and each word is capitalized with the rest lower-cased. The
    // optional text encloses the result on both sides. Only empty input answers nothing, while "_"
    // gives a single space.
    EXPECT_EQ(capitalizedWordsEnclosed(u"my_file_name"_s, u"\""_s), u"\"My File Name\""_s);
    EXPECT_EQ(capitalizedWordsEnclosed(u"HELLO wORLD"_s), u"Hello World"_s);
    EXPECT_EQ(capitalizedWordsEnclosed(u"_"_s), u" "_s);
    EXPECT_EQ(capitalizedWordsEnclosed(u"_"_s, u"\""_s), u"\" \""_s);
    EXPECT_EQ(capitalizedWordsEnclosed(u"a_b"_s, u""_s), u"A B"_s);
    EXPECT_EQ(capitalizedWordsEnclosed(u""_s), std::nullopt);
    EXPECT_EQ(capitalizedWordsEnclosed(u""_s, u"\""_s), std::nullopt);
}

TEST(StringHelpers, LoremIpsumIsAPrefixOfTheParagraph) {
    const QString paragraph = loremIpsumParagraph();
    // These numbers pin the paragraph's length and its 140 space-separated words.
    EXPECT_EQ(paragraph.size(), 955);
    EXPECT_EQ(paragraph.split(u' ').size(), 140);
    EXPECT_TRUE(paragraph.startsWith(
        u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        u"incididunt ut labore et dolore magna aliqua. "_s));

    // The fixed seed makes the random word counts the same on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(loremIpsum(0, random), u""_s);
        const QString three = loremIpsum(3, random);
        // A bound of three gives at most three words, always taken from the start of the
        // paragraph.
        EXPECT_LE(three.isEmpty() ? 0 : three.split(u' ').size(), 3);
        EXPECT_TRUE(paragraph.startsWith(three));
    }
    // A bound above the word count can give at most the whole paragraph.
    QString longest;
    for (int i = 0; i < 50; ++i) {
        // The bound lies far above 140 words. Since each result is a prefix, the largest in string
        // order is the longest, and over 50 tries it is expected to be the whole paragraph.
        const QString text = loremIpsum(4'000'000'000u, random);
        EXPECT_TRUE(paragraph.startsWith(text));
        longest = qMax(longest, text);
    }
    EXPECT_EQ(longest, paragraph);
}

TEST(StringHelpers, CharacterCountCountsGraphemeClusters) {
    EXPECT_EQ(characterCount(u""_s), 0);
    // The three clusters are e with a combining acute, CR LF, and the two regional indicators that
    // form one flag.
    EXPECT_EQ(characterCount(u"e\u0301\r\n\U0001F1E9\U0001F1EA"_s), 3);
}

}  // namespace
