// The desktop application's entry: starts Qt and shows the main window.

#include "core/Localization.h"
#include "platform/foundation/Environment.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinta 2"));
    QApplication::setOrganizationName(QStringLiteral("tovquel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinta2"));

    // Texts follow the user's language, with English where a table is missing.
    Localization::useLanguage(foundation::Environment::locale().languageCode());

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
