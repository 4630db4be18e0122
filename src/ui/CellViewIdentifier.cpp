#include "ui/CellViewIdentifier.h"

double defaultRowHeight(CellViewIdentifier identifier) {
    switch (identifier) {
        case CellViewIdentifier::outlineNode:
        case CellViewIdentifier::outlineGeneric:
            return 17;
        case CellViewIdentifier::outlineButton:
            return 41;
        case CellViewIdentifier::textView:
            return 150;
        case CellViewIdentifier::separatorSwitch:
            return 10;
        default:
            return 18;
    }
}
