#pragma once

// A person's portrait in the report: a disc or square in the person's
// colour, with the initials of the name, or the portrait photo.

#include "report/ReportRenderable.h"

#include "core/CustodyPerson.h"

class RenderablePersonDrawing : public ReportRenderable {
public:
    enum class DrawingStyle {
        circle,
        circleWithInitials,
        circleWithPhotoOrInitials,
        square,
        squareLight
    };

    RenderablePersonDrawing(CustodyPerson custodyPerson, qreal dimension, DrawingStyle style)
        : m_person(std::move(custodyPerson)), m_dimension(dimension), m_style(style) {}

    const CustodyPerson& custodyPerson() const { return m_person; }
    qreal dimension() const { return m_dimension; }
    DrawingStyle style() const { return m_style; }

    bool isEmpty() const override { return false; }
    // A `dimension` square; "No current graphics context" and zero without
    // a current context.
    QSizeF render(QPointF at, qreal width, bool draw) const override;
    // A drawing is never divided.
    Split split(QSizeF) const override { return {}; }

private:
    CustodyPerson m_person;
    qreal m_dimension;
    DrawingStyle m_style;
};
