#pragma once

// Pins the active string table for a test: empty (keys come back as they are)
// or the English table; restores the English default afterwards.

#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class StringTableFixture : public ::testing::Test {
protected:
    void TearDown() override { Localization::reset(); }

    static void useKeys() { Localization::setActiveTable(std::make_shared<const StringTable>()); }
    static void useEnglish() { Localization::useLanguage(QStringLiteral("en")); }

    // The keys the English table lacks.
    static QStringList missingEnglishEntries(const QStringList& keys) {
        const auto english = Localization::tableForLanguage(QStringLiteral("en"));
        QStringList missing;
        for (const QString& key : keys) {
            if (!english->text(key)) {
                missing.append(key);
            }
        }
        return missing;
    }
};
