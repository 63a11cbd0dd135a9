// The console's installed skin on the simulated machine: the pictures and
// the string table that zarn-midi-console-images drew at build time,
// copied into the machine's Resources folder (drive_c/Program Files (x86)/
// ZARN/Audio/Brennaford/Resources under ZARN_ROOT), and the resource lookup
// pointed there. The console calls it at start, test programs once per
// machine root.
#pragma once

#include <string>

namespace brennaford_skin {

// The console's product folder name.
inline constexpr char16_t kProduct[] = u"Audio\\Brennaford";

// The build's folder of generated resources.
std::string GeneratedFolder();

// Copies every generated file into the current machine's Resources folder
// (only when missing, of another size or older than the drawing), points
// the resource lookup at the product and the English language folder, and
// forgets the string table and faces read before. False (with the reason)
// when the generated folder is missing or a copy fails.
bool Install(std::string* error = nullptr);

// The host path of the machine's Resources folder.
std::string InstalledFolder();

}  // namespace brennaford_skin
