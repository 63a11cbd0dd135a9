// The registry hive file as another program (or a crash) may leave it: the
// machine loads whatever it makes of the file, and what it then exports is
// a hive file that loads on a fresh machine into the same registry: it
// exports the same text, and importing the text again changes nothing.
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string exported;
  {
    fuzz::FreshMachineRoot machine;
    platform::ReloadRegistry();
    FUZZ_CHECK(platform::WriteFileAtomically(platform::RegistryHivePath(),
                                             std::string(reinterpret_cast<const char*>(data), size)));
    platform::ReloadRegistry();
    exported = platform::RegistryExportText();
  }
  // The exported text as the hive file of a fresh machine loads without a
  // bad line and exports the same text.
  fuzz::FreshMachineRoot other;
  FUZZ_CHECK(platform::WriteFileAtomically(platform::RegistryHivePath(), exported));
  platform::ReloadRegistry();
  const std::string again = platform::RegistryExportText();
  FUZZ_CHECK(again == exported);
  int badLine = 0;
  FUZZ_CHECK(platform::RegistryImportText(exported, &badLine) == ERROR_SUCCESS);
  FUZZ_CHECK(platform::RegistryExportText() == exported);
  return 0;
}
