// The module's entry: on process attach the resource locator and the
// user's language folders are set up; every other reason returns at once.
// The loader calls it when the module is loaded, as it would the entry
// point of the module.
#include "platform/win32/types.h"
#include "video/lib/VideoLibrary.h"

namespace {

constexpr DWORD kProcessDetach = 0;
constexpr DWORD kProcessAttach = 1;

}  // namespace

extern "C" __attribute__((visibility("hidden"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != kProcessAttach) return TRUE;
  try {
    zarnvideo::SetUpResourcesAndLanguage();
  } catch (...) {
  }
  return TRUE;
}

namespace {

__attribute__((constructor)) void AttachProcess() { DllMain(nullptr, kProcessAttach, nullptr); }
__attribute__((destructor)) void DetachProcess() { DllMain(nullptr, kProcessDetach, nullptr); }

}  // namespace
