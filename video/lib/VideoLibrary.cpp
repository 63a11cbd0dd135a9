#include "video/lib/VideoLibrary.h"

#include "framework/items/ResourceAccess.h"
#include "platform/com/shlobj.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/locale.h"

namespace {

constexpr DWORD kPathUnits = 260;
Orvanta::LanguageCode gLoadedLanguage;

bool EndsInExe(const WCHAR* name, size_t length) {
  if (length < 4) return false;
  const char16_t* tail = name + length - 4;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return tail[0] == u'.' && lower(tail[1]) == u'e' && lower(tail[2]) == u'x' && lower(tail[3]) == u'e';
}

// The two characters of a locale name; false when the lookup fails.
bool LocaleName(LCID locale, LCTYPE type, char16_t out[2]) {
  WCHAR text[9] = {};
  if (GetLocaleInfoW(locale, type, text, 9) == 0) return false;
  out[0] = text[0];
  out[1] = text[0] != 0 ? text[1] : 0;
  return true;
}

}  // namespace

bool GetHostProgramDisplayName(WCHAR* buffer, unsigned long capacity) {
  if (!buffer || capacity == 0) return false;
  buffer[0] = 0;
  WCHAR path[kPathUnits] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, kPathUnits);
  if (length == 0 || length >= kPathUnits - 1) return false;
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHParseDisplayName(path, nullptr, &list, 0, nullptr))) return false;
  bool named = false;
  IShellFolder* folder = nullptr;
  PCUITEMID_CHILD child = nullptr;
  if (SUCCEEDED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&folder), &child))) {
    STRRET answer{};
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &answer)))
      named = SUCCEEDED(StrRetToBufW(&answer, child, buffer, static_cast<UINT>(capacity)));
    folder->Release();
  }
  CoTaskMemFree(list);
  if (!named) {
    buffer[0] = 0;
    return false;
  }
  size_t nameLength = 0;
  while (nameLength < capacity && buffer[nameLength] != 0) ++nameLength;
  if (nameLength > 4 && EndsInExe(buffer, nameLength)) buffer[nameLength - 4] = 0;
  return true;
}

uint64_t zarnvideo::PerformanceTicks::FromNanoseconds(uint64_t nanoseconds) const {
  // A 128-bit product: the fixed-point split into whole and fractional
  // ticks per nanosecond loses a tick per second at 10 MHz.
  const unsigned __int128 product = static_cast<unsigned __int128>(nanoseconds) * fFrequency;
  return static_cast<uint64_t>(product / 1000000000u);
}

uint64_t NanosecondsToPerformanceTicks(uint64_t nanoseconds) {
  static const zarnvideo::PerformanceTicks ticks = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return zarnvideo::PerformanceTicks(static_cast<uint64_t>(frequency.QuadPart));
  }();
  return ticks.FromNanoseconds(nanoseconds);
}

void DebugTrace(const char*, const void*) {}

namespace zarnvideo {

Orvanta::LanguageCode UserLanguageCode() {
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  char16_t language[2] = {};
  char16_t country[2] = {};
  Orvanta::LanguageCode code;
  if (!LocaleName(locale, LOCALE_SISO639LANGNAME, language) || !LocaleName(locale, LOCALE_SISO3166CTRYNAME, country))
    return code;
  const char16_t units[4] = {language[0], language[1], country[0], country[1]};
  for (int i = 0; i < 4; ++i) code.fCode[i] = static_cast<char>(units[i] < 0x80 ? units[i] : u'?');
  return code;
}

void SetUpResourcesAndLanguage() {
  Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
  resources.Initialize(UString(u"Video\\Adobe Support"));
  gLoadedLanguage = UserLanguageCode();
  resources.SetLanguage(gLoadedLanguage);
}

Orvanta::LanguageCode LoadedLanguageCode() { return gLoadedLanguage; }

}  // namespace zarnvideo
