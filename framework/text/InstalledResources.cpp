#include "framework/text/InstalledResources.h"

#include <filesystem>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/text/FontNames.h"
#include "platform/win32/files.h"

namespace fs = std::filesystem;

namespace Orvanta {

std::string InstalledResourcesFolder(const char16_t* product) {
  ResourceAccess& access = ResourceAccess::Instance();
  access.Initialize(UString(product));
  // The Resources folder itself, before any language folder is searched.
  access.SetLanguage(LanguageCode("enUS"));
  return platform::HostPath(access.GetResourcesFolder().GetPath().CStr());
}

bool InstallGeneratedResources(const char16_t* product, const std::string& fromFolder, const char* what,
                               std::string* error) {
  const fs::path from = fromFolder;
  std::error_code ec;
  if (!fs::is_directory(from, ec)) {
    if (error) *error = std::string("no generated ") + what + " in " + from.string();
    return false;
  }
  const fs::path to = InstalledResourcesFolder(product);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
    const fs::path target = to / fs::relative(entry.path(), from);
    fs::create_directories(target.parent_path(), ec);
    // A copy of the same size that is not older than the drawing is current.
    std::error_code statError;
    if (fs::exists(target) && fs::file_size(target, statError) == entry.file_size() &&
        fs::last_write_time(target, statError) >= entry.last_write_time())
      continue;
    fs::path temporary = target;
    temporary += ".copying";
    fs::copy_file(entry.path(), temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
      if (error) *error = "cannot install " + target.string() + ": " + ec.message();
      return false;
    }
  }
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  // The language folder exists now: search it.
  ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
  ForgetLocalizableStrings();
  ForgetFontNames();
  return true;
}

}  // namespace Orvanta
