// The desktop application's entry: starts Qt and shows the main window.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinta 2"));
    QApplication::setOrganizationName(QStringLiteral("tovquel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinta2"));

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
