#include "app/people/PersonPhotoCamera.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QCamera>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

PersonPhotoCamera* currentCamera = nullptr;

}  // namespace

PersonPhotoCamera& PersonPhotoCamera::current() {
    static SystemPersonPhotoCamera system;
    return currentCamera ? *currentCamera : system;
}

void PersonPhotoCamera::setCurrent(PersonPhotoCamera* camera) { currentCamera = camera; }

bool SystemPersonPhotoCamera::isAvailable() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

QWidget* SystemPersonPhotoCamera::beginCapture(QWidget* parent, Completion completion) {
    if (!isAvailable()) {
        return nullptr;
    }
    auto* dialog = new PersonPhotoCaptureDialog(parent, std::move(completion));
    dialog->open();
    return dialog;
}

PersonPhotoCaptureDialog::PersonPhotoCaptureDialog(QWidget* parent,
                                                   PersonPhotoCamera::Completion completion)
    : QDialog(parent),
      m_completion(std::move(completion)),
      m_camera(new QCamera(QMediaDevices::defaultVideoInput(), this)),
      m_session(new QMediaCaptureSession(this)),
      m_capture(new QImageCapture(this)),
      m_sink(new QVideoSink(this)),
      m_preview(new QLabel),
      m_takeButton(new QPushButton(localized(QStringLiteral("TAKE PHOTO")))) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localized(QStringLiteral("TAKE PHOTO")));
    m_preview->setFixedSize(320, 240);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setAccessibleName(localized(QStringLiteral("CAMERA PREVIEW")));
    m_takeButton->setAccessibleName(localized(QStringLiteral("TAKE PHOTO")));
    m_takeButton->setDefault(true);
    auto* cancel = new QPushButton(localized(QStringLiteral("CANCEL")));
    cancel->setAccessibleName(localized(QStringLiteral("CANCEL")));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_takeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview);
    layout->addLayout(buttons);

    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (!image.isNull()) {
            m_preview->setPixmap(QPixmap::fromImage(
                image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    });
    connect(m_capture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& picture) { finish(picture); });
    connect(m_capture, &QImageCapture::errorOccurred, this,
            [](int, QImageCapture::Error, const QString& message) {
                LOG_ERROR(message, QStringLiteral("handleTakePhotoFromCamera(_:)"));
            });
    connect(m_takeButton, &QPushButton::clicked, this, [this] {
        if (m_capture->isReadyForCapture()) {
            m_capture->capture();
        } else {
            QApplication::beep();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { finish(std::nullopt); });
    m_camera->start();
}

PersonPhotoCaptureDialog::~PersonPhotoCaptureDialog() { m_camera->stop(); }

void PersonPhotoCaptureDialog::finish(const std::optional<QImage>& picture) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_camera->stop();
    if (m_completion) {
        m_completion(picture);
    }
    if (picture) {
        accept();
    }
}
