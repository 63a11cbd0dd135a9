// The control-surface plug-in on the console's machine, as its installer
// leaves it: the module copied into the console's folder, its class
// registered and listed for the console, the configuration program beside
// it, and, on the default machine, a Mackie Control on its own MIDI ports
// configured and enabled for every unit.
#pragma once

#include <memory>
#include <string>

namespace hardware {
class MackieSurface;
}

namespace control_surface_setup {

// The module's Windows path, and the configuration program's beside it.
inline constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieSupport.dll";
inline constexpr char16_t kConfigProgramPath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieConfig.exe";
// The simulated surface's port name on the default machine.
inline constexpr char kDefaultSurfacePort[] = "Mackie Control";

// Installs and registers the built module at `moduleFile` and installs the
// configuration program `configProgramFile` beside it; false with `error`
// when a step fails (the console then runs without them).
bool RegisterPlugIn(const std::string& moduleFile, const std::string& configProgramFile, std::string* error);

// When no surface is configured yet, the Mackie Control on the machine's
// port kDefaultSurfacePort becomes the list's only surface; false when the
// machine has no such port.
bool ConfigureDefaultSurface();

// A Mackie Control on the console's own machine, configured as above. The
// surface lives as long as the result.
std::unique_ptr<hardware::MackieSurface> AddDefaultSurface();

// Enables the plug-in for every ready unit that has no choice remembered
// yet (a user's choice stays).
void EnableForUnits();

}  // namespace control_surface_setup
