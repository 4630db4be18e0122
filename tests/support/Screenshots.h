#pragma once

// The pictures tests leave for a reviewer: one dark palette for the
// light-and-dark pairs, and the folder they go to.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

namespace testscreenshots {

// A complete dark palette (the offscreen and xcb platforms have none).
inline QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2B, 0x2B, 0x2D);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor disabled(0x80, 0x80, 0x84);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA5));
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x6D, 0xB5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4C));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x32));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x22));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role :
         {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

// <build>/test-output/<area>, created when missing. Pictures drawn by a
// platform other than a real X server (xcb) go into a sub-folder named after
// it, so an offscreen run never replaces the pictures of an Xvfb run.
inline QString outputFolder(const QString& area) {
    QString folder = QStringLiteral(CORVINTA_TEST_SCRATCH "/../test-output/") + area;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        folder += QLatin1Char('/') + QGuiApplication::platformName();
    }
    QDir().mkpath(folder);
    return folder;
}

}  // namespace testscreenshots
