#pragma once

namespace kassa {

// Registers the interface font compiled into the program and makes it the application's default.
// False when the font could not be loaded.
bool initInterface();

} // namespace kassa
