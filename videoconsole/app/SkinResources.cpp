#include "videoconsole/app/SkinResources.h"

#include "framework/text/InstalledResources.h"

namespace video_console_skin {

std::string GeneratedFolder() { return ZARN_VIDEO_CONSOLE_RESOURCES_DIR; }

std::string InstalledFolder() { return Orvanta::InstalledResourcesFolder(kProduct); }

bool Install(std::string* error) {
  return Orvanta::InstallGeneratedResources(kProduct, GeneratedFolder(), "console skin", error);
}

}  // namespace video_console_skin
