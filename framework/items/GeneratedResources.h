// A program's resources drawn at build time (pictures, string tables),
// installed into the machine's Resources folder of its product
// (drive_c/Program Files (x86)/ZARN/<product>/Resources under ZARN_ROOT):
// each file is copied only when missing, of another size or older than the
// drawing, beside its place and renamed there, so a reader never sees half
// a file. Afterwards the resource lookup points at the product and the
// English language folder, and the string table and faces read before are
// forgotten.
#pragma once

#include <string>

class UString;

namespace Orvanta {

// False (with the reason) when the generated folder is missing or a copy
// fails.
bool InstallGeneratedResources(const std::string& generatedFolder, const UString& product, std::string* error);

// The host path of the product's Resources folder on this machine.
std::string InstalledResourcesFolder(const UString& product);

}  // namespace Orvanta
