#include "spreadsheet/JournalFixture.h"
#include "spreadsheet/PackageReader.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The reference lists every cell of every sheet; set CORVINTA_UPDATE_GOLDEN
// to write it anew from the current output (and review the difference).
const QString reference = QStringLiteral(SPREADSHEET_GOLDEN_DIR "/journal-cells.txt");

class JournalWorkbookTest : public JournalFixture {};

TEST_F(JournalWorkbookTest, CellsMatchTheReference) {
    const PackageReader package(writeWorkbook());
    ASSERT_TRUE(package.isOpen());
    const QString actual = package.cellLines().join(u'\n') + u'\n';
    if (qEnvironmentVariableIsSet("CORVINTA_UPDATE_GOLDEN")) {
        QFile file(reference);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual.toUtf8());
    }
    QFile file(reference);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << reference.toStdString();
    const QStringList expected = QString::fromUtf8(file.readAll()).split(u'\n');
    const QStringList lines = actual.split(u'\n');
    for (qsizetype index = 0; index < std::max(expected.size(), lines.size()); ++index) {
        ASSERT_EQ(lines.value(index).toStdString(), expected.value(index).toStdString())
            << "line " << index + 1;
    }
}

}  // namespace
