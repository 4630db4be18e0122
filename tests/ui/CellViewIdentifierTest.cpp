/*
 * Checks that the 26 cell kinds each have a distinct raw code that reads back to the same kind,
 * and that text matching no code reads back as nothing.
 */
#include "ui/CellViewIdentifier.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(CellViewIdentifier, EveryKindReadsBackFromItsCodeAndNothingElseReads) {
    const std::vector<CellViewIdentifier> kinds = allCases<CellViewIdentifier>();
    ASSERT_EQ(kinds.size(), 26u);
    QSet<QString> codes;
    for (CellViewIdentifier kind : kinds) {
        codes.insert(rawValue(kind));
        EXPECT_EQ(cellViewIdentifier(rawValue(kind)), kind) << rawValue(kind).toStdString();
    }
    EXPECT_EQ(codes.size(), 26);
    EXPECT_EQ(rawValue(CellViewIdentifier::custom), u""_s);
    EXPECT_EQ(rawValue(CellViewIdentifier::separatorSegmentedControl),
              u"SeparatorSegmentedControlTableViewCell"_s);
    // Near misses get no kind: text must equal a code exactly, so even a single space yields
    // std::nullopt.
    for (const QString& other : {u"valueTableViewCell"_s, u"CellViews"_s, u" "_s}) {
        EXPECT_EQ(cellViewIdentifier(other), std::nullopt) << other.toStdString();
    }
}

}  // namespace
