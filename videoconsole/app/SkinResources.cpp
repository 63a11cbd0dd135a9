#include "videoconsole/app/SkinResources.h"

#include "framework/core/UString.h"
#include "framework/items/GeneratedResources.h"
#include "framework/text/FontNames.h"

namespace video_console_skin {

std::string GeneratedFolder() { return ZARN_VIDEO_CONSOLE_RESOURCES_DIR; }

std::string InstalledFolder() { return Orvanta::InstalledResourcesFolder(UString(kProduct)); }

bool Install(std::string* error) {
  if (!Orvanta::InstallGeneratedResources(GeneratedFolder(), UString(kProduct), error)) return false;
  Orvanta::ForgetFontNames();
  return true;
}

}  // namespace video_console_skin
