#pragma once

// The drawing context that drawing code of the current thread draws into,
// as the PDF report sets it up for its pages: a painter whose y grows
// downwards and whose units are points. Drawing and measuring code asks
// for it instead of taking a painter through every call.

class QPainter;

namespace text {

// The thread's current context; null when none is set.
QPainter* currentGraphicsContext();

// Makes the painter the thread's current context for the scope's lifetime
// and restores the previous one afterwards. Scopes nest.
class ScopedGraphicsContext {
public:
    explicit ScopedGraphicsContext(QPainter* painter);
    ~ScopedGraphicsContext();
    ScopedGraphicsContext(const ScopedGraphicsContext&) = delete;
    ScopedGraphicsContext& operator=(const ScopedGraphicsContext&) = delete;

private:
    QPainter* m_previous;
};

}  // namespace text
