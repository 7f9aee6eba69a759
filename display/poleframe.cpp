/*
 * Turns a frame into a variant map or JSON under the same four keys; DisplayQueue::keyOf builds
 * its comparison key from the JSON form.
 */
#include "display/poleframe.h"

namespace kassa {

QVariantMap DisplayFrame::toVariantMap() const
{
    return { { QStringLiteral("l1"), l1 }, { QStringLiteral("l2"), l2 }, { QStringLiteral("amount"), amount },
        { QStringLiteral("lamp"), lamp } };
}

QJsonObject DisplayFrame::toJson() const
{
    return { { QStringLiteral("l1"), l1 }, { QStringLiteral("l2"), l2 }, { QStringLiteral("amount"), amount },
        { QStringLiteral("lamp"), lamp } };
}

} // namespace kassa
