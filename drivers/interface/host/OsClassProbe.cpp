// The system class the audio devices ask the host about.
#include "drivers/interface/host/DriverHoster.h"

namespace {

bool SameText(const WCHAR* a, const char* b) {
  size_t i = 0;
  for (; b[i]; ++i)
    if (a[i] != static_cast<WCHAR>(b[i])) return false;
  return a[i] == 0;
}

}  // namespace

bool DriverHoster::IsVistaOrLater(bool* recentXp) {
  if (recentXp) *recentXp = false;
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!NT_SUCCESS(RtlGetVersion(&version))) return false;
  if (version.dwMajorVersion >= 6) return true;
  if (version.dwMajorVersion == 5 && recentXp) {
    *recentXp = version.dwMinorVersion == 2 ||
                (version.dwMinorVersion == 1 &&
                 (SameText(version.szCSDVersion, "Service Pack 2") || SameText(version.szCSDVersion, "Service Pack 3")));
  }
  return false;
}
