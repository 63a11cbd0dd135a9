// The configuration program's resources: the settings dialog (102), the
// new-surface dialog (130) and the program's icon.
#pragma once

#include <cstdint>

namespace config_resources {

inline constexpr uint16_t kSettingsDialog = 102;
inline constexpr uint16_t kNewSurfaceDialog = 130;
inline constexpr uint16_t kProgramIcon = 128;

// Registers both dialog templates (again, harmlessly).
void Register();

}  // namespace config_resources
