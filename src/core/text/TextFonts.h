#pragma once

// Fonts by the names the report and the calendar drawings ask for.
//
// The drawings are designed on one sans family, asked for as "Helvetica Neue"
// (regular) and "HelveticaNeue-Medium" / "HelveticaNeue-Bold" (its weights).
// That family name is registered once as an alias of Liberation Sans, whose
// widths match the family the drawings were designed with. Its regular and
// bold faces are built into the application, so every drawing asks for the
// same name and gets the same font on every machine.
// Sizes are in points.

#include <QFont>
#include <QString>

namespace text {

// The family name of the alias.
QString sansFamily();

// The font of the name and size: the alias and its weight names, or any
// installed family. Any other name gives the system font of the size,
// regular weight.
QFont fontNamed(const QString& name, qreal pointSize);

// The system's general font of the size and weight.
QFont systemFont(qreal pointSize, QFont::Weight weight = QFont::Normal);

}  // namespace text
