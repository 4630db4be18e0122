// Entry point of every test executable.
//
// Each test process gets a fresh scratch folder for HOME and the XDG folders
// before Qt starts, so no test reads or writes the user's real settings and
// tests running in parallel never share a settings file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>

#ifdef CORVINTA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
    // Every test runs in the same zone and locale, whatever the machine's.
    const char* pinned[][2] = {{"TZ", "Europe/Berlin"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    for (const auto& variable : pinned) {
        if (!qEnvironmentVariableIsSet(variable[0])) {
            qputenv(variable[0], variable[1]);
        }
    }
    tzset();

    const char* root = std::getenv("CORVINTA_TEST_ROOT");
#ifdef CORVINTA_TEST_SCRATCH
    if (!root) {
        root = CORVINTA_TEST_SCRATCH;
    }
#endif
    QString base = root ? QString::fromLocal8Bit(root) : QDir::tempPath();
    QDir().mkpath(base);
    QTemporaryDir scratch(base + "/run-XXXXXX");
    if (!scratch.isValid()) {
        return 2;
    }
    const QString path = scratch.path();
    const char* folders[][2] = {{"HOME", "/home"},
                                {"XDG_CONFIG_HOME", "/config"},
                                {"XDG_DATA_HOME", "/data"},
                                {"XDG_CACHE_HOME", "/cache"},
                                {"XDG_RUNTIME_DIR", "/runtime"},
                                {"TMPDIR", "/tmp"}};
    for (const auto& folder : folders) {
        const QString dir = path + folder[1];
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        qputenv(folder[0], dir.toLocal8Bit());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    TestApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
