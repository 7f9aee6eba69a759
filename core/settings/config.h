#pragma once

// Addresses fixed at build time; a developer or a test overrides them with the environment variables
// KASSA_VENDOR_API_URL and KASSA_DEMO_PUBLIC_BASE.

#include <QString>

namespace kassa {

[[nodiscard]] QString vendorApiUrl();
[[nodiscard]] QString demoPublicBase();
[[nodiscard]] QString productName();
[[nodiscard]] QString productVersion();

} // namespace kassa
