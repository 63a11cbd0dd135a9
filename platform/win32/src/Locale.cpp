#include "platform/win32/locale.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

namespace {

struct LocaleData {
  LANGID id;
  const char* language;  // ISO 639
  const char* country;   // ISO 3166
  const char* englishLanguage;
  const char* englishCountry;
  const char* nativeLanguage;  // UTF-8
  const char* nativeCountry;   // UTF-8
  const char* decimal;
  const char* thousand;
  const char* list;
  int ansiCodePage;
  int macCodePage;
  int countryCode;  // telephone code, as LOCALE_ICOUNTRY answers
};

constexpr LocaleData kLocales[] = {
    {0x0409, "en", "US", "English", "United States", "English", "United States", ".", ",", ",", 1252, 10000, 1},
    {0x0809, "en", "GB", "English", "United Kingdom", "English", "United Kingdom", ".", ",", ",", 1252, 10000, 44},
    {0x0407, "de", "DE", "German", "Germany", "Deutsch", "Deutschland", ",", ".", ";", 1252, 10000, 49},
    {0x0C07, "de", "AT", "German", "Austria", "Deutsch", "\xC3\x96sterreich", ",", ".", ";", 1252, 10000, 43},
    {0x0807, "de", "CH", "German", "Switzerland", "Deutsch", "Schweiz", ".", "'", ";", 1252, 10000, 41},
    {0x040C, "fr", "FR", "French", "France", "fran\xC3\xA7" "ais", "France", ",", "\xC2\xA0", ";", 1252, 10000, 33},
    {0x0C0C, "fr", "CA", "French", "Canada", "fran\xC3\xA7" "ais", "Canada", ",", "\xC2\xA0", ";", 1252, 10000, 2},
    {0x0410, "it", "IT", "Italian", "Italy", "italiano", "Italia", ",", ".", ";", 1252, 10000, 39},
    {0x0C0A, "es", "ES", "Spanish", "Spain", "espa\xC3\xB1ol", "Espa\xC3\xB1" "a", ",", ".", ";", 1252, 10000, 34},
    {0x0413, "nl", "NL", "Dutch", "Netherlands", "Nederlands", "Nederland", ",", ".", ";", 1252, 10000, 31},
    {0x041D, "sv", "SE", "Swedish", "Sweden", "svenska", "Sverige", ",", "\xC2\xA0", ";", 1252, 10000, 46},
    {0x0406, "da", "DK", "Danish", "Denmark", "dansk", "Danmark", ",", ".", ";", 1252, 10000, 45},
    {0x0414, "nb", "NO", "Norwegian (Bokm\xC3\xA5l)", "Norway", "norsk (bokm\xC3\xA5l)", "Norge", ",", "\xC2\xA0", ";",
     1252, 10000, 47},
    {0x040B, "fi", "FI", "Finnish", "Finland", "suomi", "Suomi", ",", "\xC2\xA0", ";", 1252, 10000, 358},
    {0x0416, "pt", "BR", "Portuguese", "Brazil", "portugu\xC3\xAAs", "Brasil", ",", ".", ";", 1252, 10000, 55},
    {0x0816, "pt", "PT", "Portuguese", "Portugal", "portugu\xC3\xAAs", "Portugal", ",", "\xC2\xA0", ";", 1252, 10000,
     351},
    {0x0411, "ja", "JP", "Japanese", "Japan", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC",
     ".", ",", ",", 932, 10001, 81},
    {0x0804, "zh", "CN", "Chinese", "China", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE5\x9B\xBD", ".", ",", ",",
     936, 10008, 86},
    {0x0412, "ko", "KR", "Korean", "Korea", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
     "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD", ".", ",", ",", 949, 10003, 82},
};

std::mutex gMutex;
// Read on every locale-aware comparison, so it is read without the lock.
std::atomic<const LocaleData*> gCurrent{nullptr};

// Field overrides set by tests: the text, or a failing lookup.
struct FieldOverride {
  std::string text;
  bool fails;
};
std::map<LCTYPE, FieldOverride> gOverrides;

// False when the field is overridden to fail; the text replaced when set.
bool ApplyOverride(LCTYPE type, std::string* text) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gOverrides.find(type);
  if (it == gOverrides.end()) return true;
  if (it->second.fails) return false;
  *text = it->second.text;
  return true;
}

const LocaleData* FindByName(std::string_view name) {
  // "de-DE", "de_DE", "de_DE.UTF-8", "de_DE@euro"
  size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.size() != 5 || (name[2] != '-' && name[2] != '_')) return nullptr;
  for (const auto& l : kLocales) {
    if (strncasecmp(name.data(), l.language, 2) == 0 && strncasecmp(name.data() + 3, l.country, 2) == 0) return &l;
  }
  return nullptr;
}

const LocaleData& ChooseFirst() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gCurrent.load(std::memory_order_relaxed)) {
    const char* env = std::getenv("ZARN_LOCALE");
    const LocaleData* chosen = env ? FindByName(env) : nullptr;
    gCurrent.store(chosen ? chosen : &kLocales[0], std::memory_order_release);
  }
  return *gCurrent.load(std::memory_order_relaxed);
}

inline const LocaleData& Current() {
  if (const LocaleData* current = gCurrent.load(std::memory_order_acquire)) return *current;
  return ChooseFirst();
}

const LocaleData* ForLcid(LCID lcid) {
  LANGID id = LANGIDFROMLCID(lcid);
  if (id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_NEUTRAL ||
      id == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))
    return &Current();
  if (id == LOCALE_INVARIANT) return &kLocales[0];
  for (const auto& l : kLocales)
    if (l.id == id) return &l;
  // A language with its default or neutral sublanguage.
  for (const auto& l : kLocales)
    if (PRIMARYLANGID(l.id) == PRIMARYLANGID(id) && SUBLANGID(id) <= SUBLANG_DEFAULT) return &l;
  return nullptr;
}

// The text of a locale field (UTF-8), or false for an unknown type.
bool Field(const LocaleData& l, LCTYPE type, std::string* text, DWORD* number, bool* numeric) {
  char buffer[32];
  *numeric = false;
  switch (type) {
    case LOCALE_ILANGUAGE:
      std::snprintf(buffer, sizeof buffer, "%04x", l.id);
      *text = buffer;
      *number = l.id;
      *numeric = true;
      return true;
    case LOCALE_SLANGUAGE:
      *text = std::string(l.englishLanguage) + " (" + l.englishCountry + ")";
      return true;
    case LOCALE_SENGLANGUAGE: *text = l.englishLanguage; return true;
    case LOCALE_SNATIVELANGNAME: *text = l.nativeLanguage; return true;
    case LOCALE_ICOUNTRY:
      *text = std::to_string(l.countryCode);
      *number = static_cast<DWORD>(l.countryCode);
      *numeric = true;
      return true;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: *text = l.englishCountry; return true;
    case LOCALE_SNATIVECTRYNAME: *text = l.nativeCountry; return true;
    case LOCALE_SDECIMAL: *text = l.decimal; return true;
    case LOCALE_STHOUSAND: *text = l.thousand; return true;
    case LOCALE_SLIST: *text = l.list; return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
      *text = std::to_string(l.ansiCodePage);
      *number = static_cast<DWORD>(l.ansiCodePage);
      *numeric = true;
      return true;
    case LOCALE_IDEFAULTMACCODEPAGE:
      *text = std::to_string(l.macCodePage);
      *number = static_cast<DWORD>(l.macCodePage);
      *numeric = true;
      return true;
    case LOCALE_SISO639LANGNAME: *text = l.language; return true;
    case LOCALE_SISO3166CTRYNAME: *text = l.country; return true;
    case LOCALE_SNAME: *text = std::string(l.language) + "-" + l.country; return true;
    default: return false;
  }
}

template <class Char>
int LocaleInfo(LCID lcid, LCTYPE type, Char* data, int size, bool wide) {
  if (size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleData* l = ForLcid(lcid);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool returnNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  std::string text;
  DWORD number = 0;
  bool numeric = false;
  if (!Field(*l, base, &text, &number, &numeric) || (returnNumber && !numeric) || !ApplyOverride(base, &text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (returnNumber) {
    int units = static_cast<int>(sizeof(DWORD) / sizeof(Char));
    if (size == 0) return units;
    if (size < units) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(data, &number, sizeof number);
    return units;
  }
  std::basic_string<Char> out;
  if (wide) {
    for (char16_t u : platform::text::Utf8ToUtf16(text)) out += static_cast<Char>(u);
  } else {
    // The A form answers in the ANSI code page: Latin-1 covers the fields of
    // the 1252 locales; others become "?".
    for (char16_t u : platform::text::Utf8ToUtf16(text)) out += static_cast<Char>(u < 0x100 ? u : u'?');
  }
  int needed = static_cast<int>(out.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), data);
  data[out.size()] = 0;
  return needed;
}

}  // namespace

LANGID GetUserDefaultUILanguage() { return Current().id; }
LANGID GetSystemDefaultUILanguage() { return Current().id; }
LANGID GetUserDefaultLangID() { return Current().id; }
LANGID GetSystemDefaultLangID() { return Current().id; }
LCID GetUserDefaultLCID() { return MAKELCID(Current().id, SORT_DEFAULT); }
LCID GetSystemDefaultLCID() { return MAKELCID(Current().id, SORT_DEFAULT); }
LCID GetThreadLocale() { return GetUserDefaultLCID(); }

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  return LocaleInfo<WCHAR>(locale, type, data, size, true);
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  return LocaleInfo<char>(locale, type, data, size, false);
}

namespace platform {

bool SetUserLocale(std::string_view name) {
  const LocaleData* l = FindByName(name);
  if (!l) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  gCurrent.store(l, std::memory_order_release);
  return true;
}

void SetLocaleFieldOverride(LCTYPE type, std::string_view text, bool fails) {
  std::lock_guard<std::mutex> lock(gMutex);
  gOverrides[type] = FieldOverride{std::string(text), fails};
}

void ClearLocaleFieldOverrides() {
  std::lock_guard<std::mutex> lock(gMutex);
  gOverrides.clear();
}

std::string UserLocaleName() {
  const LocaleData& l = Current();
  return std::string(l.language) + "-" + l.country;
}

}  // namespace platform
