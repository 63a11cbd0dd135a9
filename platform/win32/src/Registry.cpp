// The Reg* calls: key handles over the machine's registry tree.
#include "platform/win32/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/shell.h"
#include "platform/win32/src/RegistryHive.h"


namespace platform {

namespace {

constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;

// An open key. It remembers its key's path so that it finds its key again
// after the tree was read anew (a restart, another process's change).
class KeyObject : public KernelObject {
 public:
  const char* TypeName() const override { return "Key"; }

  std::u16string fPath;
  std::shared_ptr<RegistryKey> fKey;
  uint64_t fGeneration = 0;
  REGSAM fAccess = 0;
};

REGSAM NormalizeAccess(REGSAM access) {
  access &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & (MAXIMUM_ALLOWED | 0x10000000u /* GENERIC_ALL */)) access |= kAllAccess;
  if (access & 0x80000000u /* GENERIC_READ */) access |= KEY_READ;
  if (access & 0x40000000u /* GENERIC_WRITE */) access |= KEY_WRITE;
  return access;
}

const char16_t* PredefinedPath(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (key == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (key == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (key == HKEY_USERS) return u"HKEY_USERS";
  return nullptr;
}

// The key behind a handle, inside a transaction.
LONG Resolve(RegistryHive& hive, HKEY handle, REGSAM needed, std::shared_ptr<RegistryKey>* key,
             REGSAM* access = nullptr) {
  if (const char16_t* path = PredefinedPath(handle)) {
    *key = hive.FindPath(path);
    if (access) *access = kAllAccess;
    return *key ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  auto object = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(handle));
  if (!object) return ERROR_INVALID_HANDLE;
  if ((object->fAccess & needed) != needed) return ERROR_ACCESS_DENIED;
  if (object->fGeneration != hive.Generation()) {
    object->fKey = hive.FindPath(object->fPath);
    object->fGeneration = hive.Generation();
  }
  if (!object->fKey || object->fKey->fDeleted) return ERROR_KEY_DELETED;
  *key = object->fKey;
  if (access) *access = object->fAccess;
  return ERROR_SUCCESS;
}

std::vector<std::u16string_view> Components(LPCWSTR subKey) {
  return subKey ? SplitComponents(subKey) : std::vector<std::u16string_view>{};
}

HKEY NewHandle(RegistryHive& hive, const std::shared_ptr<RegistryKey>& key, REGSAM access) {
  auto object = std::make_shared<KeyObject>();
  object->fKey = key;
  object->fPath = hive.PathOf(key.get());
  object->fGeneration = hive.Generation();
  object->fAccess = access;
  return reinterpret_cast<HKEY>(InsertHandle(object));
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data to a caller's buffer with the size-query protocol.
LONG CopyData(const std::vector<BYTE>& data, DWORD type, LPBYTE out, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(data.size());
  if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!out) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  DWORD room = *size;
  *size = needed;
  if (room < needed) return ERROR_MORE_DATA;
  if (needed) std::memcpy(out, data.data(), needed);
  // A string stored without its terminator still reads as a terminated one
  // when the caller's buffer has room for the zero.
  if (IsStringType(type) && (needed < 2 || data[needed - 1] != 0 || data[needed - 2] != 0) && room >= needed + 2 &&
      needed % 2 == 0) {
    out[needed] = 0;
    out[needed + 1] = 0;
  }
  return ERROR_SUCCESS;
}

}  // namespace

}  // namespace platform

using platform::RegistryHive;
using platform::RegistryKey;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (subKey && subKey[0] == u'\\') return ERROR_BAD_PATHNAME;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  std::shared_ptr<RegistryKey> base;
  REGSAM baseAccess = 0;
  LONG error = platform::Resolve(hive, key, 0, &base, &baseAccess);
  if (error != ERROR_SUCCESS) return error;
  auto components = platform::Components(subKey);
  std::shared_ptr<RegistryKey> existing = hive.Find(base, components);
  if (!existing && !(baseAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  std::shared_ptr<RegistryKey> target;
  bool created = false;
  error = hive.Create(base, components, options, &target, &created);
  if (error != ERROR_SUCCESS) return error;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = platform::NewHandle(hive, target, platform::NormalizeAccess(access));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  return RegCreateKeyExW(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> base;
  LONG error = platform::Resolve(hive, key, 0, &base);
  if (error != ERROR_SUCCESS) return error;
  std::shared_ptr<RegistryKey> target = hive.Find(base, platform::Components(subKey));
  if (!target) return ERROR_FILE_NOT_FOUND;
  *result = platform::NewHandle(hive, target, platform::NormalizeAccess(access));
  return ERROR_SUCCESS;
}

namespace {

// A narrow name in the ANSI code page as a wide one.
std::u16string WideName(LPCSTR text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string wide(static_cast<size_t>(units > 0 ? units : 1), u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (!subKey) return RegOpenKeyExW(key, nullptr, options, access, result);
  return RegOpenKeyExW(key, WideName(subKey).c_str(), options, access, result);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return RegCreateKeyExW(key, WideName(subKey).c_str(), reserved, nullptr, options, access, security, result,
                         disposition);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  const std::u16string wideName = name ? WideName(name) : std::u16string();
  if (!IsStringType(type) || !data) return RegSetValueExW(key, wideName.c_str(), reserved, type, data, size);
  // Every byte of the narrow data, terminators included, becomes wide.
  const LPCSTR text = reinterpret_cast<LPCSTR>(data);
  const int units = size ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), nullptr, 0) : 0;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), wide.data(), units);
  return RegSetValueExW(key, wideName.c_str(), reserved, type, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size() * sizeof(char16_t)));
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  const std::u16string wideName = name ? WideName(name) : std::u16string();
  DWORD kind = REG_NONE, bytes = 0;
  LSTATUS status = RegQueryValueExW(key, wideName.c_str(), reserved, &kind, nullptr, &bytes);
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = kind;
  if (!IsStringType(kind)) return RegQueryValueExW(key, wideName.c_str(), reserved, nullptr, data, size);
  std::u16string wide(bytes / sizeof(char16_t) + 1, u'\0');
  DWORD wideBytes = static_cast<DWORD>(wide.size() * sizeof(char16_t));
  status = RegQueryValueExW(key, wideName.c_str(), reserved, nullptr, reinterpret_cast<LPBYTE>(wide.data()), &wideBytes);
  if (status != ERROR_SUCCESS) return status;
  const int units = static_cast<int>(wideBytes / sizeof(char16_t));
  const int narrow = units ? WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr) : 0;
  if (!size) return ERROR_SUCCESS;
  const DWORD capacity = *size;
  *size = static_cast<DWORD>(narrow);
  if (!data) return ERROR_SUCCESS;
  if (capacity < static_cast<DWORD>(narrow)) return ERROR_MORE_DATA;
  if (narrow > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, reinterpret_cast<LPSTR>(data), narrow, nullptr, nullptr);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (platform::PredefinedPath(key)) return ERROR_SUCCESS;
  if (!platform::LookupHandleAs<platform::KeyObject>(reinterpret_cast<HANDLE>(key))) return ERROR_INVALID_HANDLE;
  return CloseHandle(reinterpret_cast<HANDLE>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_QUERY_VALUE, &k);
  if (error != ERROR_SUCCESS) return error;
  platform::RegistryValue* value = k->FindValue(name ? name : u"");
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  return platform::CopyData(value->data, value->type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_SET_VALUE, &k);
  if (error != ERROR_SUCCESS) return error;
  return hive.SetValue(k.get(), name ? name : u"", type, data, size);
}

namespace {

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

}  // namespace

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD size) {
  if ((data && !size) || !(flags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  auto fail = [&](LONG error) {
    if ((flags & RRF_ZEROONFAILURE) && data && size) std::memset(data, 0, *size);
    return error;
  };
  platform::RegistryValue value;
  {
    RegistryHive& hive = RegistryHive::Instance();
    RegistryHive::Transaction tx(hive, false);
    std::shared_ptr<RegistryKey> k;
    LONG error = platform::Resolve(hive, key, KEY_QUERY_VALUE, &k);
    if (error != ERROR_SUCCESS) return fail(error);
    if (subKey && *subKey) {
      k = hive.Find(k, platform::Components(subKey));
      if (!k) return fail(ERROR_FILE_NOT_FOUND);
    }
    platform::RegistryValue* v = k->FindValue(valueName ? valueName : u"");
    if (!v) return fail(ERROR_FILE_NOT_FOUND);
    value = *v;
  }
  DWORD flag = TypeFlag(value.type);
  if (!(flags & flag)) return fail(ERROR_UNSUPPORTED_TYPE);
  if ((value.type == REG_BINARY) && (flags & RRF_RT_ANY) != RRF_RT_ANY) {
    // RRF_RT_DWORD / RRF_RT_QWORD accept binary data of exactly that size.
    bool dword = (flags & RRF_RT_REG_DWORD) != 0, qword = (flags & RRF_RT_REG_QWORD) != 0;
    size_t n = value.data.size();
    if ((dword || qword) && !((dword && n == 4) || (qword && n == 8))) return fail(ERROR_DATATYPE_MISMATCH);
  }
  DWORD outType = value.type;
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
    std::u16string text;
    for (size_t i = 0; i + 1 < value.data.size(); i += 2)
      text += static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    size_t terminators = value.type == REG_MULTI_SZ ? 2 : 1;
    if (value.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      while (!text.empty() && text.back() == 0) text.pop_back();
      DWORD units = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
      std::u16string expanded(units, u'\0');
      ExpandEnvironmentStringsW(text.c_str(), expanded.data(), units);
      text = expanded;  // includes its terminator
      outType = REG_SZ;
    } else {
      size_t have = 0;
      while (have < terminators && have < text.size() && text[text.size() - 1 - have] == 0) ++have;
      text.append(terminators - have, u'\0');
    }
    value.data.clear();
    for (char16_t u : text) {
      value.data.push_back(static_cast<BYTE>(u & 0xFF));
      value.data.push_back(static_cast<BYTE>(u >> 8));
    }
  }
  if (type) *type = outType;
  LONG result = platform::CopyData(value.data, REG_NONE, static_cast<LPBYTE>(data), size);
  return result == ERROR_SUCCESS ? result : fail(result);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD, LPWSTR keyClass,
                      LPDWORD classUnits, LPFILETIME lastWrite) {
  if (!name || !nameUnits) return ERROR_INVALID_PARAMETER;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_ENUMERATE_SUB_KEYS, &k);
  if (error != ERROR_SUCCESS) return error;
  if (index >= k->fSubKeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->fSubKeys.begin();
  std::advance(it, index);
  const RegistryKey& sub = *it->second;
  if (*nameUnits <= sub.fName.size()) return ERROR_MORE_DATA;
  std::copy(sub.fName.begin(), sub.fName.end(), name);
  name[sub.fName.size()] = 0;
  *nameUnits = static_cast<DWORD>(sub.fName.size());
  if (keyClass && classUnits && *classUnits) keyClass[0] = 0;
  if (classUnits) *classUnits = 0;
  if (lastWrite) {
    lastWrite->dwLowDateTime = static_cast<DWORD>(sub.fLastWrite);
    lastWrite->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(sub.fLastWrite) >> 32);
  }
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  if (!name || !nameUnits || (data && !size)) return ERROR_INVALID_PARAMETER;
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_QUERY_VALUE, &k);
  if (error != ERROR_SUCCESS) return error;
  if (index >= k->fValues.size()) return ERROR_NO_MORE_ITEMS;
  const platform::RegistryValue& value = k->fValues[index];
  if (*nameUnits <= value.name.size()) {
    if (size) *size = static_cast<DWORD>(value.data.size());
    return ERROR_MORE_DATA;
  }
  std::copy(value.name.begin(), value.name.end(), name);
  name[value.name.size()] = 0;
  *nameUnits = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  return platform::CopyData(value.data, value.type, data, size);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classUnits, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, LPFILETIME lastWrite) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_QUERY_VALUE, &k);
  if (error != ERROR_SUCCESS) return error;
  if (keyClass && classUnits && *classUnits) keyClass[0] = 0;
  if (classUnits) *classUnits = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(k->fSubKeys.size());
  if (maxSubKeyLen) {
    DWORD m = 0;
    for (auto& [folded, sub] : k->fSubKeys) m = std::max<DWORD>(m, static_cast<DWORD>(sub->fName.size()));
    *maxSubKeyLen = m;
  }
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = static_cast<DWORD>(k->fValues.size());
  DWORD maxName = 0, maxData = 0;
  for (auto& v : k->fValues) {
    maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
    maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
  }
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWrite) {
    lastWrite->dwLowDateTime = static_cast<DWORD>(k->fLastWrite);
    lastWrite->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(k->fLastWrite) >> 32);
  }
  return ERROR_SUCCESS;
}

namespace {
LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, bool recursive) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  std::shared_ptr<RegistryKey> base;
  LONG error = platform::Resolve(hive, key, 0, &base);
  if (error != ERROR_SUCCESS) return error;
  if (recursive && !subKey) return hive.DeleteChildren(base.get());
  std::shared_ptr<RegistryKey> target = hive.Find(base, platform::Components(subKey));
  if (!target) return ERROR_FILE_NOT_FOUND;
  return hive.DeleteKey(target, recursive);
}
}  // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, true); }

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, KEY_SET_VALUE, &k);
  if (error != ERROR_SUCCESS) return error;
  return hive.DeleteValue(k.get(), name ? name : u"");
}

LSTATUS RegFlushKey(HKEY key) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> k;
  LONG error = platform::Resolve(hive, key, 0, &k);
  if (error != ERROR_SUCCESS) return error;
  return hive.LastSaveOk() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
