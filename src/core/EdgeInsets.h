#pragma once

// Distances inside the edges of a rectangle, in points: the padding of a
// calendar bar or label and of a report table cell.

#include <QtGlobal>

struct EdgeInsets {
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;
    bool operator==(const EdgeInsets&) const = default;
};
