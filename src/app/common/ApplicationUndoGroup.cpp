#include "app/common/ApplicationUndoGroup.h"

#include <QUndoGroup>

QUndoGroup& applicationUndoGroup() {
    static QUndoGroup group;
    return group;
}
