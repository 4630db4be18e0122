#include "app/editor/EditorShareService.h"

#include "core/ApplicationFolders.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "CustodyEventViewController";

bool writeFile(const QString& folder, const QString& name, const QByteArray& contents) {
    const QString safeName = editorFileName(name, u"Export"_s);
    if (!ApplicationFolders::isSingleComponent(safeName)) {
        return false;
    }
    const QString path = folder + u'/' + safeName;
    // A folder (or anything but a file) in the way stays as it is.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        LOG_ERROR_IN(kFile, u"Unable to create file at URL: "_s + path, u"writeExport"_s);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        LOG_ERROR_IN(kFile, u"Unable to create file at URL: "_s + path, u"writeExport"_s);
        return false;
    }
    return true;
}

}  // namespace

DesktopShareService::DesktopShareService(Hooks hooks) : m_hooks(std::move(hooks)) {
    if (!m_hooks.beep) {
        m_hooks.beep = [] { QApplication::beep(); };
    }
}

bool DesktopShareService::writeExport(const EditorExportData& data, const QString& folder) {
    bool complete =
        writeFile(folder, localized(u"EXPORTED EVENT FILE NAME"_s) + u".txt"_s, data.text.toUtf8());
    int number = 0;
    for (const QImage& image : data.images) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG")) {
            complete = false;
            continue;
        }
        complete &=
            writeFile(folder,
                      localized(u"PHOTO [NUMBER]"_s, {{u"[NUMBER]"_s, QString::number(++number)}}) +
                          u".jpeg"_s,
                      jpeg);
    }
    for (const QString& path : data.files) {
        QFile source(path);
        if (!QFileInfo(path).isFile() || !source.open(QIODevice::ReadOnly)) {
            complete = false;
            continue;
        }
        complete &= writeFile(folder, QFileInfo(path).fileName(), source.readAll());
    }
    return complete;
}

void DesktopShareService::copyText(const EditorExportData& data) {
    QApplication::clipboard()->setText(data.text);
}

void DesktopShareService::share(const EditorExportData& data, QWidget* anchor) {
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(localized(u"EXPORT"_s));
    QAction* save = menu->addAction(localized(u"SAVE TO FOLDER..."_s));
    QAction* copy = menu->addAction(localized(u"COPY TEXT"_s));
    Hooks hooks = m_hooks;
    QObject::connect(copy, &QAction::triggered, menu, [data] { copyText(data); });
    QPointer<QWidget> window = anchor ? anchor->window() : nullptr;
    QObject::connect(save, &QAction::triggered, menu, [data, hooks, window] {
        auto* dialog = new QFileDialog(window, localized(u"SAVE TO FOLDER..."_s));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setWindowModality(Qt::WindowModal);
        if (hooks.folderDialogChanged) {
            hooks.folderDialogChanged(dialog);
            QObject::connect(dialog, &QObject::destroyed,
                             [hooks] { hooks.folderDialogChanged(nullptr); });
        }
        QObject::connect(dialog, &QFileDialog::fileSelected, [data, hooks](const QString& folder) {
            if (!writeExport(data, folder)) {
                hooks.beep();
            }
        });
        dialog->open();
    });
    if (anchor) {
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    } else {
        menu->popup(QCursor::pos());
    }
}
