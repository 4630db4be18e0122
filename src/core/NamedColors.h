#pragma once

// The application's named colours: one registry for the colours that model
// types ask for by name (the status colours of the event lists, the person
// palette) and for the few system colours they use (the label colour, the
// clear colour, red). Each name has a value for the light and one for the
// dark appearance; the interface layer sets the current appearance from the
// desktop's palette.
//
// The registry is shared by the whole process and safe to read from any
// thread. Tests may add or remove names and must call reset() afterwards.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

enum class Appearance { light, dark };

class NamedColors {
public:
    // Names of the system colours.
    static QString labelColorName() { return QStringLiteral("System.labelColor"); }
    static QString clearColorName() { return QStringLiteral("System.clearColor"); }
    static QString redColorName() { return QStringLiteral("System.redColor"); }

    // The colour of the name in the appearance, or absent for an unknown name.
    static std::optional<QColor> color(const QString& name, Appearance appearance);
    // The same in the current appearance.
    static std::optional<QColor> color(const QString& name);

    // The colour of the name, or of the fallback name when the registry has
    // no such name (the fallback must be a registered name).
    static QColor colorOr(const QString& name, const QString& fallbackName);

    static bool contains(const QString& name);
    // Every registered name, sorted.
    static QStringList names();

    static Appearance currentAppearance();
    static void setCurrentAppearance(Appearance appearance);

    // Adds or replaces a name; removes one. For the interface layer and tests.
    static void insert(const QString& name, const QColor& light, const QColor& dark);
    static void remove(const QString& name);
    // Back to the built-in colours and the light appearance.
    static void reset();
};
