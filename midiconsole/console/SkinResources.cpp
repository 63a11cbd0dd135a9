#include "midiconsole/console/SkinResources.h"

#include "framework/text/InstalledResources.h"

namespace brennaford_skin {

std::string GeneratedFolder() { return ZARN_MIDI_CONSOLE_RESOURCES_DIR; }

std::string InstalledFolder() { return Orvanta::InstalledResourcesFolder(kProduct); }

bool Install(std::string* error) {
  return Orvanta::InstallGeneratedResources(kProduct, GeneratedFolder(), "console skin", error);
}

}  // namespace brennaford_skin
