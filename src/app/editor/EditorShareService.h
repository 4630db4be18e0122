#pragma once

// Where the editor's export goes. The platform's sharing picker becomes two
// commands: "SAVE TO FOLDER…" writes the summary text, the photos and the
// documents into a folder the user chooses, and "COPY TEXT" puts the summary
// on the clipboard. The window asks the service; tests record instead.

#include "app/editor/CustodyEventEditorModel.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

class EditorShareService {
public:
    virtual ~EditorShareService() = default;
    // Offers the export at the anchor (the export button).
    virtual void share(const EditorExportData& data, QWidget* anchor) = 0;
};

// The desktop's form: a menu of the two commands at the anchor; the folder
// is chosen in a window-modal dialog opened with open(), which the editor
// keeps as its managed modal window.
class DesktopShareService : public EditorShareService {
public:
    struct Hooks {
        // Told of the folder dialog while it is open (and of null once it closes).
        std::function<void(QFileDialog*)> folderDialogChanged;
        std::function<void()> beep;
    };
    explicit DesktopShareService(Hooks hooks = {});

    void share(const EditorExportData& data, QWidget* anchor) override;

    // Writes the export into the folder: "<summary file name>.txt", each photo
    // as "Photo <n>.jpeg" and each file under its own name. Names are single
    // path components; an existing file is replaced atomically, a folder in
    // the way is never removed (that item is skipped). False when something
    // could not be written.
    static bool writeExport(const EditorExportData& data, const QString& folder);
    static void copyText(const EditorExportData& data);

private:
    Hooks m_hooks;
};
