#include "framework/items/GeneratedResources.h"

#include <filesystem>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"

namespace fs = std::filesystem;

namespace Orvanta {

std::string InstalledResourcesFolder(const UString& product) {
  ResourceAccess& access = ResourceAccess::Instance();
  access.Initialize(product);
  access.SetLanguage(LanguageCode("enUS"));
  return platform::HostPath(access.GetResourcesFolder().GetPath().CStr());
}

bool InstallGeneratedResources(const std::string& generatedFolder, const UString& product, std::string* error) {
  const fs::path from = generatedFolder;
  std::error_code ec;
  if (!fs::is_directory(from, ec)) {
    if (error) *error = "no generated resources in " + from.string();
    return false;
  }
  const fs::path to = InstalledResourcesFolder(product);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
    const fs::path target = to / fs::relative(entry.path(), from);
    fs::create_directories(target.parent_path(), ec);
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
  ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
  ForgetLocalizableStrings();
  return true;
}

}  // namespace Orvanta
