// Stands in for the consoles that console messages start ("ZARN Video.exe"
// and "ZARN Audio Console.exe", and the mixer console "Quorla FX.exe") in
// the senders' tests, for what the real consoles cannot be made to do:
// say exactly which command line they were started with, start and make
// neither mailslot nor mutex (so that a sender's half-second wait runs
// out), or start while the case's own receiver plays the running console.
// It appends one line, its program file's name and the words it was given
// ("ZARN Video.exe|2"), to the machine's registry value
// "HKEY_LOCAL_MACHINE\SOFTWARE\ZARN\ConsoleMessageStandIn\Launches" and
// ends. The cases start one at a time. The installed consoles themselves
// are started by the callers' test (tools/package/tests).
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/unicode.h"

namespace {

constexpr char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\ConsoleMessageStandIn";

}  // namespace

int main(int argc, char** argv) {
  std::string line = argc > 0 ? argv[0] : "";
  const size_t slash = line.find_last_of("/\\");
  if (slash != std::string::npos) line = line.substr(slash + 1);
  for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
  platform::RegistryCreateKey(kKey);
  std::u16string launches;
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(kKey, u"Launches", &value) == ERROR_SUCCESS)
    launches = platform::RegistryDataToString(value.data);
  launches += platform::text::Utf8ToUtf16(line) + u"\n";
  auto data = platform::RegistryStringData(launches);
  const bool written =
      platform::RegistrySetValue(kKey, u"Launches", REG_SZ, data.data(), static_cast<DWORD>(data.size())) ==
      ERROR_SUCCESS;
  return written ? 0 : 1;
}
