// The control-surface plug-in on the console's machine, as its installer
// leaves it: the module copied into the console's folder, its class
// registered and listed for the console, and, on the default machine, a
// Mackie Control on its own MIDI ports configured and enabled for every unit.
#pragma once

#include <memory>
#include <string>

namespace hardware {
class MackieSurface;
}

namespace control_surface_setup {

// The module's Windows path.
inline constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieSupport.dll";
// The simulated surface's port name on the default machine.
inline constexpr char kDefaultSurfacePort[] = "Mackie Control";

// Installs and registers the built module at `moduleFile`; false with
// `error` when a step fails (the console then runs without it).
bool RegisterPlugIn(const std::string& moduleFile, std::string* error);

// A Mackie Control on the machine; when no surface is configured yet it
// becomes the list's only surface. The surface lives as long as the result.
std::unique_ptr<hardware::MackieSurface> AddDefaultSurface();

// Enables the plug-in for every ready unit that has no choice remembered
// yet (a user's choice stays).
void EnableForUnits();

}  // namespace control_surface_setup
