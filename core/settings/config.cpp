/*
 * Gives the product's name and version and two addresses, each taken from its environment variable
 * or else from the build-time macro.
 */
#include "core/settings/config.h"

#include <QtGlobal>

namespace kassa {

namespace {
// A variable set to an empty text counts as unset.
QString fromEnv(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}
} // namespace

QString vendorApiUrl()
{
    return fromEnv("KASSA_VENDOR_API_URL", KASSA_VENDOR_API_URL);
}

QString demoPublicBase()
{
    return fromEnv("KASSA_DEMO_PUBLIC_BASE", KASSA_DEMO_PUBLIC_BASE);
}

QString productName()
{
    return QStringLiteral("Kelbora Касса");
}

QString productVersion()
{
    return QStringLiteral(KASSA_VERSION);
}

} // namespace kassa
