// The desktop application's entry: starts Qt and shows the main window.

#include "app/instance/SingleInstance.h"
#include "app/account/CloudAccountDialog.h"
#include "core/Localization.h"
#include "platform/cloud/PostgresCloud.h"
#include "platform/foundation/Environment.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinta 2"));
    QApplication::setOrganizationName(QStringLiteral("tovquel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinta2"));

    // One instance per user: a later start hands its arguments (a
    // "corvinta2:" link) to the running one and ends.
    SingleInstance instance;
    switch (instance.start(QApplication::arguments().mid(1))) {
        case SingleInstance::Role::primary:
            break;
        case SingleInstance::Role::secondary:
            return 0;
        case SingleInstance::Role::failed:
            return 1;
    }

    // Texts follow the user's language, with English where a table is missing.
    Localization::useLanguage(foundation::Environment::locale().languageCode());

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1000, 700);

    // The cloud account, until the preferences window holds it.
    KeyringSecretStore keyring;
    QMenu* accountMenu = window.menuBar()->addMenu(localized(QStringLiteral("ACCOUNT")));
    QObject::connect(accountMenu->addAction(localized(QStringLiteral("CLOUD ACCOUNT…"))),
                     &QAction::triggered, &window, [&] {
                         CloudAccountDialog dialog(
                             SettingsStore::standard(), keyring,
                             [](const cloud::CloudAccount& account) {
                                 return std::make_unique<cloud::PostgresCloudContainer>(account);
                             },
                             &window);
                         dialog.exec();
                     });
    window.show();
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
