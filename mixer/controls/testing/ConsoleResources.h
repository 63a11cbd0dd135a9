// The console's installed resources on the simulated machine: the pictures
// and the string table that zarn-console-images drew at build time, copied
// into the machine's Resources folder (drive_c/Program Files (x86)/ZARN/
// <product>/Resources under ZARN_ROOT), and the resource lookup pointed
// there. Programs call it at start, test programs once per machine root.
#pragma once

#include <string>

namespace console_resources {

// The console's product folder name.
inline constexpr char16_t kProduct[] = u"Audio\\Quorla FX";

// The build's folder of generated resources.
std::string GeneratedFolder();

// Copies every generated file into the current machine's Resources folder
// (only when missing, of another size or older than the drawing),
// initialises the resource lookup for the product and the English language
// folder, and forgets the string table and faces read before, so they are
// read anew. False (with the reason) when the generated folder is missing
// or a copy fails.
bool Install(std::string* error = nullptr);

// The host path of the machine's Resources folder after Install.
std::string InstalledFolder();

}  // namespace console_resources
