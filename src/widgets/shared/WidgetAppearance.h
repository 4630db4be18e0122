#pragma once

// What both widgets draw with besides the calendar engine: the two colours of
// their background gradient ("WidgetBackgroundTop", "WidgetBackgroundBottom"),
// the person palette (the application's named colours, system red for an
// index outside it), the system colours the views name, the symbol images
// ("flame.fill", "bell.fill") and the check that lets a widget open only the
// application's own links.

#include "core/ColorEncoded.h"

#include "platform/widgetkit/Timeline.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace widgetappearance {

// The widget's own named colours, then the application's; none for an
// unknown name.
std::optional<QColor> namedColor(const QString& name);

QColor backgroundTopColor();
QColor backgroundBottomColor();

// The palette colour of a person's colour code: the named colour of its
// index for 0 ... 14, system red otherwise (the picker version is not looked
// at).
QColor paletteColor(const ColorEncoded& colorEncoded);

QColor systemRed();
QColor systemGreen();
QColor systemGray();

// The symbol drawn white at the size in points for the scale; a null image
// for an unknown name.
QImage symbolImage(const QString& name, qreal pointSize, qreal scale);

// The application's link scheme, "corvinta2".
QString applicationURLScheme();

// The URL when it is one of the application's own ("corvinta2:..."),
// otherwise the fallback; a refused URL prints one line made of "Error in ",
// the operation and ": Refused URL with scheme <scheme>".
QUrl applicationURLOr(const std::optional<QUrl>& url, const QUrl& fallback,
                      const QString& operation);

}  // namespace widgetappearance
