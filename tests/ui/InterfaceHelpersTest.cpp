#include "core/CustodyPersonFixture.h"
#include "support/LogCapture.h"
#include "ui/InterfaceHelpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using personfixture::stored;

CustodyPerson caregiver(const QString& identifier, const QString& name) {
    return stored(identifier, name, name, {identifier}, RecordAccessLevel::owned,
                  CustodyPersonType::caregiver);
}

QStringList titles(const MenuModel& menu) {
    QStringList result;
    for (const MenuItem& item : menu.items) {
        result.append(item.isSeparator() ? u"-"_s : item.title);
    }
    return result;
}

TEST(CaregiverMenu, ListsCaregiversThenNone) {
    const CustodyPerson child = stored(u"C1"_s, u"Kim"_s, u"Kim"_s, {u"C1"_s});
    EXPECT_EQ(titles(caregiverMenu({child}, {})), QStringList{u"None"_s});
    const std::vector<CustodyPerson> persons{caregiver(u"P1"_s, u"Alex"_s), child,
                                             caregiver(u"P2"_s, u"Sam"_s)};
    EXPECT_EQ(caregivers(persons).size(), 2u);
    const MenuModel menu = caregiverMenu(persons, {});
    EXPECT_EQ(titles(menu), (QStringList{u"Alex"_s, u"Sam"_s, u"-"_s, u"None"_s}));
    EXPECT_FALSE(menu.autoenablesItems);

    const struct {
        std::optional<QString> autofill;
        std::optional<qsizetype> shown;
    } cases[] = {
        {std::nullopt, 3},
        {u"P2"_s, 1},
        {u"DELETED"_s, 3},  // a caregiver since deleted shows "None"
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(autofillCaregiverItem(entry.autofill, menu), entry.shown);
    }
    EXPECT_EQ(autofillCaregiverItem(u"P1"_s, MenuModel()), std::nullopt);
    EXPECT_EQ(itemRepresentingCaregiver({}, u"P1"_s), std::nullopt);
}

TEST(SymbolImages, FallBackToAssetsThenToAnEmptyImage) {
    LogCapture log;
    EXPECT_TRUE(systemSymbolImage(std::nullopt, u"NoSuchAsset"_s).isNull());
    EXPECT_EQ(log.text(),
              "Error in NSImage.systemSymbolName:assetName: No asset image with name: "
              "NoSuchAsset\n");
    log.clear();
    EXPECT_TRUE(systemSymbolImage(u"no-such-symbol-x"_s, u"NoSuchAsset"_s).isNull());
    EXPECT_TRUE(log.contains("No symbol with name: no-such-symbol-x\n"));

    log.clear();
    std::unique_ptr<QPushButton> button(makeSymbolButton(u"no-such-symbol-x"_s, u"Share"_s));
    EXPECT_EQ(button->text(), u"Share"_s);
    EXPECT_EQ(log.text(),
              "Error in <NSButton+Extension> init(systemSymbolName:title:target:action:) [#32] "
              "No symbol for name: no-such-symbol-x, returning button with title instead\n\n");
    QImage fallback(8, 8, QImage::Format_ARGB32);
    fallback.fill(Qt::red);
    std::unique_ptr<QPushButton> imageButton(makeSymbolButton(u"no-such-symbol-x"_s, fallback));
    EXPECT_FALSE(imageButton->icon().isNull());
    EXPECT_TRUE(imageButton->text().isEmpty());
}

TEST(PreviewPanel, OnlyItsControllerFindsItAndAskingNeverMakesIt) {
    QObject editor;
    QObject other;
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&editor), nullptr);
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    panel->setController(&editor);
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&editor), panel);
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&other), nullptr);
    delete panel;
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&editor), nullptr);
}

TEST(Colours, ComponentsInSRGBAndOpaqueRandomColours) {
    const auto grey = rgbaComponents(QColor::fromHsvF(0.3F, 0.0F, 0.5F));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->red, grey->green);
    EXPECT_EQ(grey->green, grey->blue);
    EXPECT_EQ(grey->alfa, 1.0);
    const auto extended = rgbaComponents(QColor::fromRgbF(1.5F, 0.0F, -0.25F, 0.5F));
    ASSERT_TRUE(extended);
    EXPECT_EQ(*extended, (RGBAComponents{1.5, 0.0, -0.25, 0.5}));
    EXPECT_EQ(rgbaComponents(QColor()), std::nullopt);
    const QColor random = randomColor();
    EXPECT_TRUE(random.isValid());
    EXPECT_EQ(random.alphaF(), 1.0F);
}

}  // namespace

namespace {

// The scratch home of the test process (TestMain) starts without the two
// folders; each row makes the ones it names.
TEST(SavePanelFolder, DownloadsThenDocumentsThenHomeNeverTheCurrentFolder) {
    const QDir home(QDir::homePath());
    struct Row {
        QStringList existing;
        QString expected;
    };
    for (const Row& row : {Row{{}, u""_s}, Row{{u"Documents"_s}, u"Documents"_s},
                           Row{{u"Documents"_s, u"Downloads"_s}, u"Downloads"_s},
                           Row{{u"Downloads"_s}, u"Downloads"_s}}) {
        SCOPED_TRACE(row.existing.join(u',').toStdString());
        for (const QString& name : {u"Downloads"_s, u"Documents"_s}) {
            home.rmdir(name);
        }
        for (const QString& name : row.existing) {
            ASSERT_TRUE(home.mkpath(name));
        }
        const QString expected =
            row.expected.isEmpty() ? home.absolutePath() : home.absoluteFilePath(row.expected);
        EXPECT_EQ(QDir(savePanelFolder()).absolutePath(), expected);
        EXPECT_NE(QDir(savePanelFolder()).absolutePath(), QDir::currentPath());
    }
    for (const QString& name : {u"Downloads"_s, u"Documents"_s}) {
        home.rmdir(name);
    }
}

TEST(WindowPlacement, NewWindowsStayInsideTheScreenAndGrowToTheirLayout) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QSize size;
        QSize minimumContent;
        QSize expected;
    } cases[] = {
        {{300, 200}, {}, {300, 200}},
        // A layout that needs more than the window's size grows the window.
        {{300, 200}, {320, 260}, {320, 260}},
        // Never larger than the screen's available area.
        {{available.width() + 500, available.height() + 500}, {}, available.size()},
    };
    for (const auto& c : cases) {
        QWidget window(nullptr, Qt::Window);
        if (c.minimumContent.isValid()) {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* content = new QWidget;
            content->setMinimumSize(c.minimumContent);
            layout->addWidget(content);
        }
        window.resize(c.size);
        window.move(available.right() - 10, available.bottom() - 10);
        placeWindowOverActiveWindow(&window);
        EXPECT_EQ(window.size(), c.expected);
        EXPECT_TRUE(available.contains(QRect(window.pos(), window.size())))
            << window.pos().x() << "," << window.pos().y();
    }
    placeWindowOverActiveWindow(nullptr);
}

}  // namespace
