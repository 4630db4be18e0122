#include "app/editor/EditorItemIdentifier.h"

#include <gtest/gtest.h>

TEST(EditorItemIdentifier, RawValuesAreTheCaseNames) {
    EXPECT_EQ(std::size(StoredCodes<EditorItemIdentifier>::entries), 51u);
    EXPECT_EQ(rawValue(EditorItemIdentifier::plannedDateFromReadonly),
              QStringLiteral("plannedDateFromReadonly"));
    EXPECT_EQ(editorItemIdentifier(u"urlText"), EditorItemIdentifier::urlText);
    EXPECT_FALSE(editorItemIdentifier(u"URLText").has_value());
    EXPECT_FALSE(editorItemIdentifier(u"").has_value());
}
