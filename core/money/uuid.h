#pragma once

#include <QString>

namespace kassa {

// A random version-4 UUID in lower-case 8-4-4-4-12 form, from the system's cryptographic source.
[[nodiscard]] QString newUuid();

} // namespace kassa
