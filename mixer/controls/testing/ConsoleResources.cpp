#include "mixer/controls/testing/ConsoleResources.h"

#include "framework/text/InstalledResources.h"

namespace console_resources {

std::string GeneratedFolder() { return ZARN_CONSOLE_RESOURCES_DIR; }

std::string InstalledFolder() { return Orvanta::InstalledResourcesFolder(kProduct); }

bool Install(std::string* error) {
  return Orvanta::InstallGeneratedResources(kProduct, GeneratedFolder(), "console resources", error);
}

}  // namespace console_resources
