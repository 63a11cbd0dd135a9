#include "midiconsole/console/SkinResources.h"

#include <filesystem>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/text/FontNames.h"
#include "platform/win32/files.h"

namespace fs = std::filesystem;

namespace brennaford_skin {

std::string GeneratedFolder() { return ZARN_MIDI_CONSOLE_RESOURCES_DIR; }

std::string InstalledFolder() {
  Orvanta::ResourceAccess& access = Orvanta::ResourceAccess::Instance();
  access.Initialize(UString(kProduct));
  access.SetLanguage(Orvanta::LanguageCode("enUS"));
  return platform::HostPath(access.GetResourcesFolder().GetPath().CStr());
}

bool Install(std::string* error) {
  const fs::path from = GeneratedFolder();
  std::error_code ec;
  if (!fs::is_directory(from, ec)) {
    if (error) *error = "no generated console skin in " + from.string();
    return false;
  }
  const fs::path to = InstalledFolder();
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
    const fs::path target = to / fs::relative(entry.path(), from);
    fs::create_directories(target.parent_path(), ec);
    std::error_code statError;
    if (fs::exists(target) && fs::file_size(target, statError) == entry.file_size() &&
        fs::last_write_time(target, statError) >= entry.last_write_time())
      continue;
    // Copied beside the target and renamed, so a reader never sees half a file.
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
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  Orvanta::ForgetLocalizableStrings();
  Orvanta::ForgetFontNames();
  return true;
}

}  // namespace brennaford_skin
