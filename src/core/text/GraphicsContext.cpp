/*
 * A thread-local pointer, together with each scope's saved predecessor, forms a stack of contexts;
 * scopes must end in reverse order.
 */
#include "core/text/GraphicsContext.h"

namespace text {

namespace {
thread_local QPainter* current = nullptr;
}

QPainter* currentGraphicsContext() { return current; }

ScopedGraphicsContext::ScopedGraphicsContext(QPainter* painter) : m_previous(current) {
    current = painter;
}

ScopedGraphicsContext::~ScopedGraphicsContext() { current = m_previous; }

}  // namespace text
