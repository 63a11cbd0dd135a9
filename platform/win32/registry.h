// The registry: one tree of keys and typed values per machine, shared by
// user mode (the Reg* calls below) and the kernel layer (the path-based
// calls in namespace platform).
//
// Storage. The hive is the one text file "registry.reg" in the machine root,
// in the registry export format ("Windows Registry Editor Version 5.00",
// UTF-8 here, CRLF lines; strings as "...", dword:, hex:, hex(2): expand
// strings, hex(7): multi strings, hex(b): qwords, hex(N): any other type).
// Every change is written at once to a temporary file that is renamed over
// the hive, so a crash never leaves half a hive. The hive is read on first
// use, again after SetMachineRoot or ReloadRegistry (a machine restart), and
// again whenever another process replaced the file. Volatile keys
// (REG_OPTION_VOLATILE) live in memory only and are gone after a restart.
//
// Names. Key and value names are case-insensitive and case-preserving.
// Subkeys enumerate in case-insensitive name order, values in the order
// they were first set. The empty value name is the key's default value.
//
// Roots. HKEY_LOCAL_MACHINE and HKEY_USERS are the stored roots.
// HKEY_CURRENT_USER is HKEY_USERS\<CurrentUserSid()>; HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
//
// Path-based access (for the kernel layer's Zw* calls and for tools). A key
// path is a root and a subkey path joined by backslashes:
//   "\Registry\Machine\SYSTEM\CurrentControlSet\Services\X"  (kernel form)
//   "\Registry\User\<sid>\Software\..."                       (kernel form)
//   "HKEY_LOCAL_MACHINE\SOFTWARE\X", "HKLM\SOFTWARE\X", "HKEY_CURRENT_USER\...",
//   "HKCU\...", "HKEY_USERS\...", "HKU\...", "HKEY_CLASSES_ROOT\...", "HKCR\..."
// Root names are case-insensitive too; empty components ("A\\B", a trailing
// backslash) are ignored. Every call takes the registry lock for its whole
// run and answers a Win32 error code: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for
// a missing key or value; ERROR_INVALID_PARAMETER for a path that names no
// root; ERROR_NO_MORE_ITEMS past the end of an enumeration; ERROR_ACCESS_DENIED
// when a key to delete still has subkeys (unless recursive) or is a root;
// ERROR_CANTWRITE when the hive file could not be written (the change is
// then undone in memory, so memory and file agree).
// Value data is raw bytes as Windows stores them: REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ are UTF-16LE with their terminating zero(s), REG_DWORD and
// REG_QWORD little-endian.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// RegGetValueW type filters and flags.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

// Opened keys are handles of the machine's handle table: RegCloseKey or
// CloseHandle closes them. A handle keeps naming its key while it is open;
// once the key is deleted every call through the handle answers
// ERROR_KEY_DELETED.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// The narrow forms take key and value names, and string data (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ), in the machine's ANSI code page; other
// data passes unchanged. A narrow query answers the size of the narrow
// string data.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegCloseKey(HKEY key);
// Size query: data null and a size pointer answers the size in bytes (for
// strings including the terminator). A buffer too small answers
// ERROR_MORE_DATA with the size needed. A REG_SZ stored without its
// terminator gets one added when the buffer has room for it.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value of key\subKey with a type filter; strings always come back
// terminated, REG_EXPAND_SZ expanded unless RRF_NOEXPAND.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD size);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classUnits, LPFILETIME lastWrite);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD size);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classUnits, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, LPFILETIME lastWrite);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with everything below it (subKey null: empties the key).
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
LSTATUS RegFlushKey(HKEY key);

namespace platform {

// One value as stored.
struct RegistryValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegistryKeyInfo {
  std::u16string name;      // the key's own name, as stored
  DWORD subKeys = 0;
  DWORD values = 0;
  DWORD maxSubKeyNameUnits = 0;
  DWORD maxValueNameUnits = 0;
  DWORD maxValueBytes = 0;
  int64_t lastWriteTime = 0;  // FILETIME units
  bool isVolatile = false;
};

// The SID whose HKEY_USERS subkey is HKEY_CURRENT_USER.
std::u16string_view CurrentUserSid();

// The key path as stored ("HKEY_LOCAL_MACHINE\SOFTWARE\Classes\X"), with the
// stored case of each existing key; empty when the path names no root.
std::u16string RegistryCanonicalPath(std::u16string_view keyPath);

// Creates the key and any missing parents (options: REG_OPTION_VOLATILE; a
// volatile key cannot get non-volatile subkeys: ERROR_CHILD_MUST_BE_VOLATILE).
// created (optional) tells whether the key itself was new.
LONG RegistryCreateKey(std::u16string_view keyPath, DWORD options = REG_OPTION_NON_VOLATILE,
                       bool* created = nullptr);
// ERROR_SUCCESS when the key exists.
LONG RegistryOpenKey(std::u16string_view keyPath);
LONG RegistryQueryKeyInfo(std::u16string_view keyPath, RegistryKeyInfo* info);
LONG RegistryQueryValue(std::u16string_view keyPath, std::u16string_view valueName, RegistryValue* value);
LONG RegistrySetValue(std::u16string_view keyPath, std::u16string_view valueName, DWORD type, const void* data,
                      size_t size);
LONG RegistryDeleteValue(std::u16string_view keyPath, std::u16string_view valueName);
// Without recursive, a key with subkeys is refused (ERROR_ACCESS_DENIED).
LONG RegistryDeleteKey(std::u16string_view keyPath, bool recursive = false);
LONG RegistryEnumKey(std::u16string_view keyPath, DWORD index, std::u16string* name);
LONG RegistryEnumValue(std::u16string_view keyPath, DWORD index, RegistryValue* value);
// Whole lists, for callers that walk a key at once.
LONG RegistrySubKeys(std::u16string_view keyPath, std::vector<std::u16string>* names);
LONG RegistryValues(std::u16string_view keyPath, std::vector<RegistryValue>* values);

// Helpers for typed data.
std::vector<BYTE> RegistryStringData(std::u16string_view text);  // with terminator
std::vector<BYTE> RegistryMultiStringData(const std::vector<std::u16string>& texts);
std::u16string RegistryDataToString(const std::vector<BYTE>& data);  // up to the first zero
std::vector<std::u16string> RegistryDataToMultiString(const std::vector<BYTE>& data);

// Machine restart: forgets the in-memory tree (volatile keys included) and
// reads the hive file again. Open key handles name their keys again by path.
void ReloadRegistry();
// The hive is written on every change; this only reports whether the last
// write succeeded (false: ERROR_CANTWRITE was answered since).
bool FlushRegistry();
// Host path of the hive file.
std::string RegistryHivePath();
// The hive in its file form, as it would be written now (for tools and tests).
std::string RegistryExportText();
// Merges a text in the export format into the registry ("[-key]" deletes a
// key, "name"=- deletes a value). Answers ERROR_SUCCESS, or ERROR_BADKEY /
// ERROR_INVALID_DATA for lines it could not read (the others are applied);
// badLine (optional) gets the first such line number.
LONG RegistryImportText(std::string_view text, int* badLine = nullptr);

}  // namespace platform
