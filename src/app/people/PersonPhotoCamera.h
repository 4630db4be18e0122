#pragma once

// The camera from which a portrait is taken: a small capture window over
// Qt Multimedia (a live preview, "TAKE PHOTO" and "CANCEL"), opened
// window-modally over the person editor. Tests put a fake in its place.

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

class PersonPhotoCamera {
public:
    using Completion = std::function<void(const std::optional<QImage>& picture)>;
    virtual ~PersonPhotoCamera() = default;
    // Whether a camera is connected.
    virtual bool isAvailable() const = 0;
    // Opens the capture over the parent; the completion gets the picture, or
    // none when the user cancels. The window is returned so that the editor
    // can end it; none when nothing opened.
    virtual QWidget* beginCapture(QWidget* parent, Completion completion) = 0;

    // The application's camera; replaceable for tests (none: the system's).
    static PersonPhotoCamera& current();
    static void setCurrent(PersonPhotoCamera* camera);
};

// The default camera of the system, through Qt Multimedia.
class SystemPersonPhotoCamera : public PersonPhotoCamera {
public:
    bool isAvailable() const override;
    QWidget* beginCapture(QWidget* parent, Completion completion) override;
};

class PersonPhotoCaptureDialog : public QDialog {
    Q_OBJECT
public:
    PersonPhotoCaptureDialog(QWidget* parent, PersonPhotoCamera::Completion completion);
    ~PersonPhotoCaptureDialog() override;

private:
    void finish(const std::optional<QImage>& picture);

    PersonPhotoCamera::Completion m_completion;
    QCamera* m_camera;
    QMediaCaptureSession* m_session;
    QImageCapture* m_capture;
    QVideoSink* m_sink;
    QLabel* m_preview;
    QPushButton* m_takeButton;
    bool m_finished = false;
};
