// The control-surface plug-in on the console's machine: the package's
// setup installs the module beside the console, registers and lists it and
// puts the configuration program beside it (tools/package); on the default
// machine a Mackie Control on its own MIDI ports is configured and enabled
// for every unit.
#pragma once

#include <memory>
#include <string>

namespace hardware {
class MackieSurface;
}

namespace control_surface_setup {

// The simulated surface's port name on the default machine.
inline constexpr char kDefaultSurfacePort[] = "Mackie Control";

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
