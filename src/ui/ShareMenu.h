#pragma once

// The menu that hands a file to other programs, shown under the button that
// asked for it: open it with the desktop's default program, show it in the
// file manager (org.freedesktop.FileManager1 ShowItems on the session bus,
// else the folder opened), copy it to the clipboard as a file, or send it by
// e-mail (`xdg-email --attach <file>`, started with an argument list and no
// shell, so the file name is never read as a command).

#include <QMenu>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class ShareMenu : public QMenu {
    Q_OBJECT
public:
    struct Services {
        // The desktop's default program for a URL.
        std::function<bool(const QUrl&)> openUrl;
        // Starts a program with the arguments, detached; false when it did
        // not start.
        std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
        // Takes the clipboard's new contents.
        std::function<void(QMimeData*)> setClipboard;
    };

    // `file`: a local file.
    explicit ShareMenu(const QUrl& file, Services services = {}, QWidget* parent = nullptr);

    QAction* openAction() const { return m_open; }
    QAction* showInFileManagerAction() const { return m_show; }
    QAction* copyAction() const { return m_copy; }
    QAction* emailAction() const { return m_email; }

    void openWithDefaultProgram();
    // Asks the file manager to show the file; when the bus has no file
    // manager the folder is opened instead.
    void showInFileManager();
    void copyToClipboard();
    void sendByEmail();

    // The clipboard contents for a file: its URL (text/uri-list), the
    // GNOME file managers' "copy" form and the path as text.
    static std::unique_ptr<QMimeData> clipboardItem(const QUrl& file);
    static QStringList emailArguments(const QUrl& file);

private:
    QUrl m_file;
    Services m_services;
    QAction* m_open;
    QAction* m_show;
    QAction* m_copy;
    QAction* m_email;
};
