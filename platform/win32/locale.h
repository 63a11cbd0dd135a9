// The user's locale: language IDs and GetLocaleInfo. The machine answers one
// configurable locale: ZARN_LOCALE ("de-DE", also "de_DE" or "de_DE.UTF-8"),
// else en-US (0x0409); tests set it with platform::SetUserLocale.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

typedef DWORD LCTYPE;

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SORT_DEFAULT 0x0
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007f
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_RETURN_NUMBER 0x20000000u
#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SLANGUAGE 0x00000002u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001u
#define LOCALE_SNATIVELANGNAME 0x00000004u
#define LOCALE_SNATIVELANGUAGENAME 0x00000004u
#define LOCALE_ICOUNTRY 0x00000005u
#define LOCALE_SCOUNTRY 0x00000006u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002u
#define LOCALE_SNATIVECTRYNAME 0x00000008u
#define LOCALE_SNATIVECOUNTRYNAME 0x00000008u
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SLIST 0x0000000Cu
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_IDEFAULTMACCODEPAGE 0x00001011u
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005Cu

LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
// Answers the characters written including the terminating zero (bytes for
// the A form); with size 0 the size needed. A buffer too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER; an unknown locale or type ERROR_INVALID_PARAMETER
// (ERROR_INVALID_FLAGS for an unknown type).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);

namespace platform {

// Sets the machine's user (and UI) locale by name ("de-DE"); false, changing
// nothing, for a locale the machine does not know.
bool SetUserLocale(std::string_view name);
// The current locale's name ("en-US").
std::string UserLocaleName();

// Makes GetLocaleInfo of one field type answer differently for every
// locale: `text` in place of the locale's own (may be empty), or, with
// `fails`, 0 and ERROR_INVALID_FLAGS, as a system without the field does.
void SetLocaleFieldOverride(LCTYPE type, std::string_view text, bool fails = false);
// Every field answers the locale's own again.
void ClearLocaleFieldOverrides();

}  // namespace platform
