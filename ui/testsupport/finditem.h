#pragma once

// For interface tests: an item by its objectName in the visual tree, where the delegates of views and
// repeaters live (QObject::findChild does not reach them).

#include <QQuickItem>

namespace kassa {

inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace kassa
