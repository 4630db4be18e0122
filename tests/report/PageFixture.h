#pragma once

// A white page of 72 dots per inch (one pixel a point) made the current
// graphics context, for the tests that measure and draw report items.

#include "core/text/GraphicsContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_page = QImage(612, 400, QImage::Format_ARGB32);
        m_page.setDotsPerMeterX(2835);
        m_page.setDotsPerMeterY(2835);
        m_page.fill(Qt::white);
        m_painter = std::make_unique<QPainter>(&m_page);
        m_scope = std::make_unique<text::ScopedGraphicsContext>(m_painter.get());
    }
    void TearDown() override {
        m_scope.reset();
        m_painter.reset();
    }
    // Ends drawing, so that the page's pixels can be read.
    const QImage& finishedPage() {
        m_scope.reset();
        m_painter.reset();
        return m_page;
    }

    QImage m_page;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<text::ScopedGraphicsContext> m_scope;
    LogCapture m_log;
};
