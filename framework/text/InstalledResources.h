// Resources a program's build drew (pictures, string tables, skins), put in
// place on the simulated machine: copied into the product's Resources
// folder (drive_c/Program Files (x86)/ZARN/<product>/Resources under
// ZARN_ROOT) and the resource lookup pointed there.
#pragma once

#include <string>

namespace Orvanta {

// The host path of the product's Resources folder, with the resource lookup
// initialised for the product and the English language folder.
std::string InstalledResourcesFolder(const char16_t* product);

// Copies every file under `from` into the product's Resources folder (only
// when missing, of another size or older than the drawing; each copy beside
// its target and renamed, so a reader never sees half a file), then forgets
// the string table and faces read before, so they are read anew. False
// (with the reason; `what` names the resources) when `from` is missing or a
// copy fails.
bool InstallGeneratedResources(const char16_t* product, const std::string& from, const char* what,
                               std::string* error);

}  // namespace Orvanta
