// The menu that hands the rendered report to other programs.

#include "ui/ShareMenu.h"

#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records the ShowItems calls of a file manager.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit RecordingFileManager(QDBusConnection bus) : m_bus(bus) {
        EXPECT_TRUE(m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                         QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    ~RecordingFileManager() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }

private:
    QDBusConnection m_bus;
};

struct Recorder {
    std::vector<QUrl> opened;
    std::vector<QStringList> started;
    std::unique_ptr<QMimeData> clipboard;

    ShareMenu::Services services() {
        ShareMenu::Services result;
        result.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        result.startProgram = [this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
            return true;
        };
        result.setClipboard = [this](QMimeData* data) { clipboard.reset(data); };
        return result;
    }
};

TEST(ShareMenu, HandsTheFileToOtherPrograms) {
    // A name a shell would read as commands stays one argument.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/Report; rm -rf ~ $(x).pdf"));
    Recorder recorder;
    ShareMenu menu(file, recorder.services());
    EXPECT_EQ(menu.actions().size(), 5);  // four commands and a separator

    menu.openAction()->trigger();
    EXPECT_EQ(recorder.opened, std::vector<QUrl>{file});

    menu.emailAction()->trigger();
    ASSERT_EQ(recorder.started.size(), 1u);
    EXPECT_EQ(recorder.started[0], (QStringList{"xdg-email", "--attach", file.toLocalFile()}));

    menu.copyAction()->trigger();
    ASSERT_TRUE(recorder.clipboard);
    EXPECT_EQ(recorder.clipboard->urls(), QList<QUrl>{file});
    EXPECT_EQ(recorder.clipboard->data("x-special/gnome-copied-files"),
              QByteArray("copy\n") + file.toEncoded());
}

TEST(ShareMenu, ShowsTheFileInTheFileManagerOrOpensItsFolder) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    QTemporaryDir folder;
    const QUrl file = QUrl::fromLocalFile(folder.filePath(QStringLiteral("REPORT.pdf")));
    Recorder recorder;
    ShareMenu menu(file, recorder.services());
    {
        RecordingFileManager manager(bus.serviceConnection());
        menu.showInFileManagerAction()->trigger();
        ASSERT_TRUE(PrivateSessionBus::waitFor([&manager] { return !manager.shown.empty(); }));
        EXPECT_EQ(manager.shown[0], QStringList{file.toString(QUrl::FullyEncoded)});
    }
    // Without a file manager on the bus the folder opens.
    menu.showInFileManagerAction()->trigger();
    ASSERT_TRUE(PrivateSessionBus::waitFor([&recorder] { return !recorder.opened.empty(); }));
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));
}

}  // namespace

#include "ShareMenuTest.moc"
