#include "drivers/interface/shell/RegistryKey.h"

#include <cstring>

#include "drivers/interface/shell/CountedString.h"
#include "platform/wdm/wdm.h"

namespace {

constexpr ULONG kKeyAttributes = OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE;

UNICODE_STRING ViewOf(const WCHAR* text) {
  UNICODE_STRING view{};
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  view.Buffer = const_cast<PWSTR>(text);
  view.Length = view.MaximumLength = static_cast<USHORT>(n * sizeof(WCHAR));
  return view;
}

NTSTATUS CreateOneKey(PUNICODE_STRING name) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, kKeyAttributes, nullptr, nullptr);
  HANDLE handle = nullptr;
  ULONG disposition = 0;
  const NTSTATUS status =
      ZwCreateKey(&handle, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition);
  if (NT_SUCCESS(status)) ZwClose(handle);
  return status;
}

HANDLE OpenOneKey(PUNICODE_STRING name) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, kKeyAttributes, nullptr, nullptr);
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&handle, KEY_ALL_ACCESS, &attributes))) return nullptr;
  return handle;
}

// Reads a value's partial information: first its size, then the data into
// a pool buffer of that size. The caller frees the answer.
KEY_VALUE_PARTIAL_INFORMATION* QueryValue(HANDLE key, const WCHAR* name) {
  UNICODE_STRING valueName = ViewOf(name);
  ULONG needed = 0;
  NTSTATUS status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, nullptr, 0, &needed);
  if (status != STATUS_BUFFER_TOO_SMALL && status != STATUS_BUFFER_OVERFLOW) return nullptr;
  if (needed < FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data)) return nullptr;
  auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(DriverPool::Allocate(needed));
  if (!info) return nullptr;
  status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, info, needed, &needed);
  if (!NT_SUCCESS(status)) {
    DriverPool::Free(info);
    return nullptr;
  }
  return info;
}

}  // namespace

RegistryKey::RegistryKey(CountedString* path, bool ownsPath) : fPath(path), fOwnsPath(ownsPath) {
  if (!fPath || !fPath->IsValid()) return;
  CreateKeyPath(fPath->View());
  fHandle = OpenOneKey(fPath->View());
  if (!fHandle) {
    CreateKeyPath(fPath->View());
    fHandle = OpenOneKey(fPath->View());
  }
}

RegistryKey::~RegistryKey() {
  if (fHandle) ZwClose(fHandle);
  if (fOwnsPath) delete fPath;
}

NTSTATUS RegistryKey::CreateKeyPath(PUNICODE_STRING path) {
  if (!path || !path->Buffer) return STATUS_INVALID_PARAMETER;
  const USHORT chars = path->Length / sizeof(WCHAR);
  USHORT i = 0;
  while (i < chars && path->Buffer[i] == u'\\') ++i;
  for (; i < chars; ++i) {
    if (path->Buffer[i] != u'\\') continue;
    UNICODE_STRING prefix = *path;
    prefix.Length = prefix.MaximumLength = static_cast<USHORT>(i * sizeof(WCHAR));
    const NTSTATUS status = CreateOneKey(&prefix);
    if (!NT_SUCCESS(status)) return status;
  }
  return CreateOneKey(path);
}

KeyResult RegistryKey::MakeKey(const WCHAR* base, const WCHAR* name) {
  KeyResult result;
  auto* path = new (std::nothrow) CountedString(base);
  if (!path) return result;
  path->Append(name);
  path->Append(u"\\");
  result.key.reset(new (std::nothrow) RegistryKey(path, true));
  if (!result.key) {
    delete path;
    return result;
  }
  result.valid = true;
  return result;
}

KeyResult RegistryKey::OpenDriverKey(const WCHAR* name) { return MakeKey(kDriverKeyRoot, name); }

KeyResult RegistryKey::OpenSubKey(const WCHAR* name) const {
  if (!fHandle || !fPath) return KeyResult{};
  return MakeKey(fPath->Text(), name);
}

bool RegistryKey::GetDword(const WCHAR* name, ULONG* out) const {
  if (!fHandle || !out) return false;
  KEY_VALUE_PARTIAL_INFORMATION* info = QueryValue(fHandle, name);
  if (!info) return false;
  const bool ok = info->Type == REG_DWORD && info->DataLength == sizeof(ULONG);
  if (ok) std::memcpy(out, info->Data, sizeof(ULONG));
  DriverPool::Free(info);
  return ok;
}

NTSTATUS RegistryKey::SetDword(const WCHAR* name, ULONG value) {
  if (!fHandle) return STATUS_INVALID_HANDLE;
  UNICODE_STRING valueName = ViewOf(name);
  return ZwSetValueKey(fHandle, &valueName, 0, REG_DWORD, &value, sizeof(value));
}

HANDLE OpenKeyPath(PUNICODE_STRING path, bool create) {
  HANDLE handle = OpenOneKey(path);
  if (!handle && create) {
    RegistryKey::CreateKeyPath(path);
    handle = OpenOneKey(path);
  }
  return handle;
}

bool ReadValue(PUNICODE_STRING path, const WCHAR* name, void* buffer, ULONG* length) {
  if (!length) return false;
  HANDLE key = OpenKeyPath(path, true);
  if (!key) return false;
  bool ok = false;
  if (KEY_VALUE_PARTIAL_INFORMATION* info = QueryValue(key, name)) {
    if (info->DataLength <= *length && (buffer || info->DataLength == 0)) {
      if (info->DataLength) std::memcpy(buffer, info->Data, info->DataLength);
      *length = info->DataLength;
      ok = true;
    }
    DriverPool::Free(info);
  }
  ZwClose(key);
  return ok;
}

bool WriteBinary(PUNICODE_STRING path, const WCHAR* name, const void* data, ULONG length) {
  HANDLE key = OpenKeyPath(path, true);
  if (!key) return false;
  UNICODE_STRING valueName = ViewOf(name);
  const NTSTATUS status = ZwSetValueKey(key, &valueName, 0, REG_BINARY, const_cast<void*>(data), length);
  ZwClose(key);
  return NT_SUCCESS(status);
}
