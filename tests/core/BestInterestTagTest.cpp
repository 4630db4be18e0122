/*
 * Tests the BestInterestTag enumeration through a string-table fixture. Codes must match exactly,
 * and each of the 27 tags reads back from its own code. The tag list keeps declaration order,
 * while comparison and hashing follow the codes. Titles come out as code keys or as English texts,
 * depending on which table the fixture loads.
 */
#include "core/BestInterestTag.h"

#include "StringTableFixture.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace {

using namespace Qt::Literals::StringLiterals;
using Tag = BestInterestTag;

class BestInterestTags : public StringTableFixture {};

TEST_F(BestInterestTags, CodesReadExactly) {
    // Matching is exact: a lower-case code, a code with a leading or trailing space, an empty
    // string and an unknown code all read as no tag.
    const std::pair<QString, std::optional<Tag>> cases[] = {
        {u"BIT-CCH"_s, Tag::childCondition},
        {u"BIT-ACH"_s, Tag::childNeglect},
        {u"BIT-CCP"_s, Tag::civilCriminalProceedings},
        {u"bit-cch"_s, std::nullopt},
        {u"BIT-CCH "_s, std::nullopt},
        {u" BIT-CCH"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"BIT-XXX"_s, std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(fromCode<Tag>(code), expected) << code.toStdString();
    }
    // Every code is distinct and reads back to its tag.
    QSet<QString> codes;
    for (const Tag tag : allBestInterestTags()) {
        EXPECT_EQ(fromCode<Tag>(codeOf(tag)), tag);
        codes.insert(codeOf(tag));
    }
    // A set of 27 codes means no two tags share a code, which matches the list size checked in the
    // next test.
    EXPECT_EQ(codes.size(), 27);
}

TEST_F(BestInterestTags, ListFollowsDeclarationButSortingFollowsCodes) {
    const std::vector<Tag>& all = allBestInterestTags();
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all.front(), Tag::childCondition);
    EXPECT_EQ(all.back(), Tag::civilCriminalProceedings);
    EXPECT_EQ(&all, &allBestInterestTags());  // made once

    std::vector<Tag> sorted = all;
    // std::sort uses the tag's own operator<, so the joined codes below come out in alphabetical
    // code order, not declaration order.
    std::sort(sorted.begin(), sorted.end());
    QStringList sortedCodes;
    for (const Tag tag : sorted) {
        sortedCodes.append(codeOf(tag));
    }
    EXPECT_EQ(sortedCodes.join(u' '),
              u"BIT-ACH BIT-CAB BIT-CAR BIT-CCA BIT-CCH BIT-CCP BIT-CHO BIT-COC BIT-COP BIT-CPA "
              "BIT-DAP BIT-DIS BIT-DVI BIT-EMA BIT-EOP BIT-FIA BIT-FSU BIT-HAS BIT-HEN BIT-INT "
              "BIT-LEA BIT-PCH BIT-PHA BIT-PHS BIT-RCH BIT-SEA BIT-VEA"_s);
    // childNeglect (BIT-ACH) sorts first although childCondition is declared first; BIT-CCH lands
    // at index 4, after ACH, CAB, CAR and CCA.
    EXPECT_EQ(sorted.front(), Tag::childNeglect);
    EXPECT_EQ(sorted[4], Tag::childCondition);

    EXPECT_TRUE(Tag::childNeglect < Tag::childCondition);  // declared later, sorts first
    EXPECT_TRUE(Tag::childCondition > Tag::childNeglect);
    EXPECT_TRUE(Tag::cooperation <= Tag::cooperation);
    EXPECT_FALSE(Tag::cooperation < Tag::cooperation);

    // Building an unordered_set needs std::hash for the tag, and 27 elements shows that hashing
    // and equality keep every tag apart.
    std::unordered_set<Tag> hashed(all.begin(), all.end());
    EXPECT_EQ(hashed.size(), 27u);
    // Hashing a tag with a seed gives the same value as hashing its code string with that seed.
    EXPECT_EQ(qHash(Tag::relationship, 5), qHash(u"BIT-RCH"_s, 5));
}

TEST_F(BestInterestTags, TitlesAreCodeKeysWithEnglishTexts) {
    // With keys in use, a lookup returns the key itself, which for a title is the code followed by
    // TITLE.
    useKeys();
    EXPECT_EQ(title(Tag::civilCriminalProceedings), u"BIT-CCP TITLE"_s);
    QStringList keys;
    for (const Tag tag : allBestInterestTags()) {
        keys.append(title(tag));
    }
    // Each title key must have an English entry; an empty result means none is lacking.
    EXPECT_EQ(missingEnglishEntries(keys), QStringList());

    useEnglish();
    EXPECT_EQ(title(Tag::childNeglect), u"Child Neglect"_s);
}

}  // namespace
