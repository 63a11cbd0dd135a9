// The kernel's registry calls over the machine's hive. A key handle names
// its key by path; a key deleted through a handle (or behind its back)
// answers STATUS_KEY_DELETED from then on.
#include <algorithm>
#include <cstring>

#include "Internal.h"
#include "platform/wdm/zw.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"

namespace platform::wdm {
namespace {

class RegistryKeyObject : public KernelObject {
 public:
  explicit RegistryKeyObject(std::u16string path) : fPath(std::move(path)) {}
  const char* TypeName() const override { return "Key"; }
  std::u16string fPath;
  bool fDeleted = false;
};

#define STATUS_REGISTRY_IO_FAILED ZARN_NTSTATUS(0xC000016Eu)
#define STATUS_CHILD_MUST_BE_VOLATILE ZARN_NTSTATUS(0xC0000181u)

NTSTATUS FromWin32(LONG error) {
  switch (error) {
    case ERROR_SUCCESS:
      return STATUS_SUCCESS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_INVALID_PARAMETER:
      return STATUS_OBJECT_PATH_SYNTAX_BAD;
    case ERROR_ACCESS_DENIED:
      return STATUS_ACCESS_DENIED;
    case ERROR_NO_MORE_ITEMS:
      return STATUS_NO_MORE_ENTRIES;
    case ERROR_CANTWRITE:
      return STATUS_REGISTRY_IO_FAILED;
    case ERROR_CHILD_MUST_BE_VOLATILE:
      return STATUS_CHILD_MUST_BE_VOLATILE;
    case ERROR_KEY_DELETED:
      return STATUS_KEY_DELETED;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

std::u16string Trim(std::u16string path) {
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

// The key path the attributes name (relative to their root key, if any).
NTSTATUS PathOf(POBJECT_ATTRIBUTES attributes, std::u16string* path) {
  if (!attributes) return STATUS_INVALID_PARAMETER;
  std::u16string name = FromUnicodeString(attributes->ObjectName);
  if (attributes->RootDirectory) {
    auto root = LookupHandleAs<RegistryKeyObject>(attributes->RootDirectory);
    if (!root) return STATUS_INVALID_HANDLE;
    if (root->fDeleted) return STATUS_KEY_DELETED;
    *path = name.empty() ? root->fPath : root->fPath + u"\\" + name;
  } else {
    if (name.empty() || name[0] != u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    *path = name;
  }
  *path = Trim(*path);
  return STATUS_SUCCESS;
}

// The roots and the keys of the form "\Registry\Machine" exist always.
bool IsRootPath(const std::u16string& path) {
  return std::count(path.begin(), path.end(), u'\\') <= 2;
}

// The keys every machine has: the system, software and hardware keys and
// the services key.
void EnsureStandardKeys() {
  static const char16_t* const kKeys[] = {
      u"\\Registry\\Machine\\SOFTWARE",
      u"\\Registry\\Machine\\HARDWARE",
      u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services",
      u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum",
  };
  for (const char16_t* key : kKeys)
    if (RegistryOpenKey(key) != ERROR_SUCCESS) RegistryCreateKey(key);
}

std::shared_ptr<RegistryKeyObject> KeyOf(HANDLE handle, NTSTATUS* status) {
  auto key = LookupHandleAs<RegistryKeyObject>(handle);
  if (!key) {
    *status = STATUS_INVALID_HANDLE;
    return nullptr;
  }
  if (key->fDeleted || (!IsRootPath(key->fPath) && RegistryOpenKey(key->fPath) != ERROR_SUCCESS)) {
    *status = STATUS_KEY_DELETED;
    return nullptr;
  }
  *status = STATUS_SUCCESS;
  return key;
}

NTSTATUS OpenHandle(PHANDLE handle, POBJECT_ATTRIBUTES attributes, std::u16string path) {
  HANDLE h = InsertHandle(std::make_shared<RegistryKeyObject>(std::move(path)));
  if (!h) return STATUS_INSUFFICIENT_RESOURCES;
  if (attributes->Attributes & OBJ_KERNEL_HANDLE) MarkKernelHandle(h);
  *handle = h;
  return STATUS_SUCCESS;
}

// Writes a variable-size record: `fixed` bytes of header, then `tail`.
// Size query semantics: too small for the header answers
// STATUS_BUFFER_TOO_SMALL, too small for the whole STATUS_BUFFER_OVERFLOW
// with the header written.
NTSTATUS Emit(PVOID info, ULONG length, PULONG resultLength, const void* header, ULONG fixed, const void* tail,
              ULONG tailBytes, ULONG tailOffset) {
  ULONG needed = tailOffset + tailBytes;
  if (resultLength) *resultLength = needed;
  if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
  if (!info) return STATUS_INVALID_PARAMETER;
  std::memcpy(info, header, fixed);
  if (length < needed) return STATUS_BUFFER_OVERFLOW;
  if (tailBytes) std::memcpy(static_cast<char*>(info) + tailOffset, tail, tailBytes);
  return STATUS_SUCCESS;
}

NTSTATUS EmitValue(const RegistryValue& value, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info, ULONG length,
                   PULONG resultLength) {
  auto nameBytes = static_cast<ULONG>(value.name.size() * sizeof(WCHAR));
  auto dataBytes = static_cast<ULONG>(value.data.size());
  switch (infoClass) {
    case KeyValuePartialInformation:
    case KeyValuePartialInformationAlign64: {
      KEY_VALUE_PARTIAL_INFORMATION h{};
      h.Type = value.type;
      h.DataLength = dataBytes;
      ULONG fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
      return Emit(info, length, resultLength, &h, fixed, value.data.data(), dataBytes, fixed);
    }
    case KeyValueBasicInformation: {
      KEY_VALUE_BASIC_INFORMATION h{};
      h.Type = value.type;
      h.NameLength = nameBytes;
      ULONG fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
      return Emit(info, length, resultLength, &h, fixed, value.name.data(), nameBytes, fixed);
    }
    case KeyValueFullInformation:
    case KeyValueFullInformationAlign64: {
      KEY_VALUE_FULL_INFORMATION h{};
      ULONG fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
      h.Type = value.type;
      h.NameLength = nameBytes;
      h.DataLength = dataBytes;
      h.DataOffset = (fixed + nameBytes + 7) & ~7u;
      std::vector<BYTE> tail(h.DataOffset - fixed + dataBytes, 0);
      std::memcpy(tail.data(), value.name.data(), nameBytes);
      if (dataBytes) std::memcpy(tail.data() + (h.DataOffset - fixed), value.data.data(), dataBytes);
      return Emit(info, length, resultLength, &h, fixed, tail.data(), static_cast<ULONG>(tail.size()), fixed);
    }
    default:
      return STATUS_INVALID_INFO_CLASS;
  }
}

NTSTATUS EmitKey(const std::u16string& name, const std::u16string& path, KEY_INFORMATION_CLASS infoClass, PVOID info,
                 ULONG length, PULONG resultLength) {
  RegistryKeyInfo keyInfo;
  if (!IsRootPath(path)) {
    LONG error = RegistryQueryKeyInfo(path, &keyInfo);
    if (error != ERROR_SUCCESS) return FromWin32(error);
  }
  auto nameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  LARGE_INTEGER written;
  written.QuadPart = keyInfo.lastWriteTime;
  switch (infoClass) {
    case KeyBasicInformation: {
      KEY_BASIC_INFORMATION h{};
      h.LastWriteTime = written;
      h.NameLength = nameBytes;
      ULONG fixed = offsetof(KEY_BASIC_INFORMATION, Name);
      return Emit(info, length, resultLength, &h, fixed, name.data(), nameBytes, fixed);
    }
    case KeyNodeInformation: {
      KEY_NODE_INFORMATION h{};
      h.LastWriteTime = written;
      h.ClassOffset = 0xFFFFFFFFu;
      h.NameLength = nameBytes;
      ULONG fixed = offsetof(KEY_NODE_INFORMATION, Name);
      return Emit(info, length, resultLength, &h, fixed, name.data(), nameBytes, fixed);
    }
    case KeyFullInformation: {
      KEY_FULL_INFORMATION h{};
      h.LastWriteTime = written;
      h.ClassOffset = 0xFFFFFFFFu;
      h.SubKeys = keyInfo.subKeys;
      h.MaxNameLen = keyInfo.maxSubKeyNameUnits * sizeof(WCHAR);
      h.Values = keyInfo.values;
      h.MaxValueNameLen = keyInfo.maxValueNameUnits * sizeof(WCHAR);
      h.MaxValueDataLen = keyInfo.maxValueBytes;
      ULONG fixed = offsetof(KEY_FULL_INFORMATION, Class);
      return Emit(info, length, resultLength, &h, fixed, nullptr, 0, fixed);
    }
    default:
      return STATUS_INVALID_INFO_CLASS;
  }
}

}  // namespace

}  // namespace platform::wdm

using namespace platform::wdm;
using platform::RegistryValue;

NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK, POBJECT_ATTRIBUTES attributes, ULONG, PUNICODE_STRING,
                     ULONG createOptions, PULONG disposition) {
  if (!CheckIrql("ZwCreateKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!key) return STATUS_INVALID_PARAMETER;
  std::u16string path;
  NTSTATUS status = PathOf(attributes, &path);
  if (!NT_SUCCESS(status)) return status;
  EnsureStandardKeys();
  if (!IsRootPath(path)) {
    // As the kernel does, only the last component is created: the parent
    // must exist.
    std::u16string parent = path.substr(0, path.rfind(u'\\'));
    if (!IsRootPath(parent) && platform::RegistryOpenKey(parent) != ERROR_SUCCESS) return STATUS_OBJECT_NAME_NOT_FOUND;
    bool created = false;
    LONG error = platform::RegistryCreateKey(path, createOptions & REG_OPTION_VOLATILE, &created);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  } else if (disposition) {
    *disposition = REG_OPENED_EXISTING_KEY;
  }
  return OpenHandle(key, attributes, path);
}

NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK, POBJECT_ATTRIBUTES attributes) {
  if (!CheckIrql("ZwOpenKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!key) return STATUS_INVALID_PARAMETER;
  std::u16string path;
  NTSTATUS status = PathOf(attributes, &path);
  if (!NT_SUCCESS(status)) return status;
  EnsureStandardKeys();
  if (!IsRootPath(path)) {
    LONG error = platform::RegistryOpenKey(path);
    if (error != ERROR_SUCCESS) return FromWin32(error);
  }
  return OpenHandle(key, attributes, path);
}

NTSTATUS ZwQueryValueKey(HANDLE handle, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info,
                         ULONG length, PULONG resultLength) {
  if (!CheckIrql("ZwQueryValueKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  RegistryValue value;
  LONG error = platform::RegistryQueryValue(key->fPath, FromUnicodeString(valueName), &value);
  if (error != ERROR_SUCCESS) return FromWin32(error);
  return EmitValue(value, infoClass, info, length, resultLength);
}

NTSTATUS ZwSetValueKey(HANDLE handle, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize) {
  if (!CheckIrql("ZwSetValueKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  if (dataSize && !data) return STATUS_INVALID_PARAMETER;
  return FromWin32(platform::RegistrySetValue(key->fPath, FromUnicodeString(valueName), type, data, dataSize));
}

NTSTATUS ZwDeleteValueKey(HANDLE handle, PUNICODE_STRING valueName) {
  if (!CheckIrql("ZwDeleteValueKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  return FromWin32(platform::RegistryDeleteValue(key->fPath, FromUnicodeString(valueName)));
}

NTSTATUS ZwEnumerateKey(HANDLE handle, ULONG index, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length,
                        PULONG resultLength) {
  if (!CheckIrql("ZwEnumerateKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  std::u16string name;
  LONG error = platform::RegistryEnumKey(key->fPath, index, &name);
  if (error != ERROR_SUCCESS) return FromWin32(error);
  return EmitKey(name, key->fPath + u"\\" + name, infoClass, info, length, resultLength);
}

NTSTATUS ZwEnumerateValueKey(HANDLE handle, ULONG index, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info,
                             ULONG length, PULONG resultLength) {
  if (!CheckIrql("ZwEnumerateValueKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  RegistryValue value;
  LONG error = platform::RegistryEnumValue(key->fPath, index, &value);
  if (error != ERROR_SUCCESS) return FromWin32(error);
  return EmitValue(value, infoClass, info, length, resultLength);
}

NTSTATUS ZwQueryKey(HANDLE handle, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length, PULONG resultLength) {
  if (!CheckIrql("ZwQueryKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  std::u16string name = key->fPath.substr(key->fPath.rfind(u'\\') + 1);
  return EmitKey(name, key->fPath, infoClass, info, length, resultLength);
}

NTSTATUS ZwDeleteKey(HANDLE handle) {
  if (!CheckIrql("ZwDeleteKey", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  if (IsRootPath(key->fPath)) return STATUS_CANNOT_DELETE;
  LONG error = platform::RegistryDeleteKey(key->fPath, false);
  if (error == ERROR_ACCESS_DENIED) return STATUS_CANNOT_DELETE;
  if (error != ERROR_SUCCESS) return FromWin32(error);
  key->fDeleted = true;
  return STATUS_SUCCESS;
}

NTSTATUS ZwFlushKey(HANDLE handle) {
  NTSTATUS status;
  auto key = KeyOf(handle, &status);
  if (!key) return status;
  return platform::FlushRegistry() ? STATUS_SUCCESS : STATUS_REGISTRY_IO_FAILED;
}
