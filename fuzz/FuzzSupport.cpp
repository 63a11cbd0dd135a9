#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>

#include "platform/win32/machine_root.h"

namespace fuzz {

FreshMachineRoot::FreshMachineRoot() : fPrevious(platform::MachineRoot()) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-fuzz-root-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  fPath = pattern;
  platform::SetMachineRoot(fPath);
}

FreshMachineRoot::~FreshMachineRoot() {
  platform::SetMachineRoot(fPrevious);
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
}

}  // namespace fuzz
