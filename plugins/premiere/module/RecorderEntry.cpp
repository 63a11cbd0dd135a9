// The capture module's entry and the library's load: what the editor's
// per-device capture modules call, and what happens when the editor maps
// the library.
#include <cstdint>

#include "framework/items/ResourceAccess.h"
#include "framework/items/WarningMessage.h"
#include "platform/com/libloaderapi.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/locale.h"
#include "plugins/premiere/RecorderEntry.h"
#include "plugins/videofamily/VideoFamilyAccess.h"

namespace {

int ModuleMessageBox(void* owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return MessageBoxW(static_cast<HWND>(owner), text, caption, style);
}

// The user's interface language as the resource locator names it: the
// two-letter language and country names; all zeros when either query
// fails.
Orvanta::LanguageCode UserLanguage() {
  Orvanta::LanguageCode code;
  const LANGID language = GetUserDefaultUILanguage();
  char16_t name[3] = {};
  char16_t country[3] = {};
  if (GetLocaleInfoW(language, LOCALE_SISO639LANGNAME, reinterpret_cast<LPWSTR>(name), 3) == 0 ||
      GetLocaleInfoW(language, LOCALE_SISO3166CTRYNAME, reinterpret_cast<LPWSTR>(country), 3) == 0)
    return code;
  code.fCode[0] = static_cast<char>(name[0]);
  code.fCode[1] = static_cast<char>(name[1]);
  code.fCode[2] = static_cast<char>(country[0]);
  code.fCode[3] = static_cast<char>(country[1]);
  return code;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HMODULE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  zarn_premiere::SetRecorderModule(module);
  static bool resourcesReady = false;
  if (!resourcesReady) {
    resourcesReady = true;
    Orvanta::ResourceAccess::Instance().Initialize(UString(u"Video\\Adobe Support"));
  }
  Orvanta::ResourceAccess::Instance().SetLanguage(UserLanguage());
  // The framework's warnings are the window system's message boxes.
  Orvanta::SetMessageBoxFunction(&ModuleMessageBox);
  ZarnVideoFamily::UseLibraryFamilies();
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) int32_t CommonRecEntry(int32_t selector,
                                                                         premiere_host::StandardParms* stdParms,
                                                                         intptr_t param1, intptr_t param2,
                                                                         uint64_t swidMask, int32_t presetIndex) {
  return zarn_premiere::GuardRecordCall(
      [&] { return zarn_premiere::DispatchRecord(selector, stdParms, param1, param2, swidMask, presetIndex); });
}
