#pragma once

// Cell factories stand in for interface files ("nibs"): each is registered
// under a nib name and makes a fresh cell widget for a registered cell
// identifier. The shared nib "CellViews" holds the cells of every kind that
// has no nib of its own; a kind's own nib is registered under its code.

#include "ui/CellViewIdentifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Makes a cell for the identifier it was registered under, with the object
// that owns the cell's connections (may be null); null when the nib holds no
// cell for the identifier.
using CellNib = std::function<QWidget*(const QString& identifier, QObject* owner)>;

namespace cellnibs {

inline const QString sharedNibName = QStringLiteral("CellViews");

// Adds or replaces a nib; an empty function removes it.
void registerNib(const QString& name, CellNib nib);
std::optional<CellNib> nib(const QString& name);

// Adds a maker for one identifier to the shared nib "CellViews".
void addToSharedNib(const QString& identifier, std::function<QWidget*()> make);

// The nib a table registers for a kind: the nib named by the kind's code,
// else the shared nib; none when neither exists.
std::optional<CellNib> nibFor(CellViewIdentifier identifier);

// Back to the built-in nibs (tests).
void reset();

}  // namespace cellnibs
