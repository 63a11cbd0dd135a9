#include "drivers/wave/interface/EndpointRegistry.h"

#include <cstring>

#include "platform/wdm/zw.h"

namespace wave {

const char16_t kCategoryRender[] = u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}";
const char16_t kCategoryCapture[] = u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}";
const char16_t kCategoryAudio[] = u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}";
const char16_t kCategoryRealtime[] = u"{EB115FFC-10C8-4964-831D-6DCB02E6F23F}";

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
const char16_t kDeviceClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
const char16_t kHostHardware[] = u"\\Registry\\Machine\\Software\\Cakewalk Music Software\\Hardware\\";
const char16_t kStoreRender[] = u"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char16_t kStoreCapture[] = u"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
const char16_t kDeviceText[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char16_t kFormatValues[2][48] = {u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0", u"{f19f064d-082c-4e27-bc73-6882a1bb8e4c},0"};
const char16_t kDescription[] = u"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const char16_t kExpectedPrefix[] = u"{2}.\\\\?\\ZarnFWAudio64#zfwawave64#0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\";
// The format update looks at the first 51 endpoints of a store.
constexpr ULONG kStoreEndpoints = 51;

uint32_t Length(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

NTSTATUS OpenKey(const char16_t* path, HANDLE* key, bool create, ULONG options = REG_OPTION_VOLATILE) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  *key = nullptr;
  return create ? ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, options, nullptr)
                : ZwOpenKey(key, KEY_ALL_ACCESS, &attributes);
}

NTSTATUS SetValue(HANDLE key, const char16_t* valueName, ULONG type, const void* data, ULONG size) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(valueName));
  return ZwSetValueKey(key, &name, 0, type, const_cast<void*>(data), size);
}

NTSTATUS SetText(HANDLE key, const char16_t* valueName, const char16_t* text) {
  return SetValue(key, valueName, REG_SZ, text, (Length(text) + 1) * sizeof(char16_t));
}

// A value's data, probed for its size first; pool the caller frees.
KEY_VALUE_PARTIAL_INFORMATION* ReadValue(HANDLE key, const char16_t* valueName) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(valueName));
  ULONG needed = 0;
  NTSTATUS status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, nullptr, 0, &needed);
  if ((status != STATUS_BUFFER_TOO_SMALL && status != STATUS_BUFFER_OVERFLOW) || needed == 0) return nullptr;
  auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(ExAllocatePoolZero(PagedPool, needed + 2, kTag));
  if (!info) return nullptr;
  status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, needed, &needed);
  if (!NT_SUCCESS(status)) {
    ExFreePoolWithTag(info, kTag);
    return nullptr;
  }
  return info;
}

// A text value into `text` (cut at its room), false when unreadable.
bool ReadText(HANDLE key, const char16_t* valueName, BoundedName* text) {
  text->Clear();
  KEY_VALUE_PARTIAL_INFORMATION* info = ReadValue(key, valueName);
  if (!info) return false;
  const bool ok = info->Type == REG_SZ || info->Type == REG_EXPAND_SZ;
  if (ok) {
    const uint32_t units = info->DataLength / sizeof(char16_t);
    char16_t piece[2] = {0, 0};
    const auto* data = reinterpret_cast<const char16_t*>(info->Data);
    for (uint32_t i = 0; i < units && data[i]; ++i) {
      piece[0] = data[i];
      text->Append(piece);
    }
  }
  ExFreePoolWithTag(info, kTag);
  return ok;
}

// Every key along `path` before its last component, created to stay when
// missing (the machine's root is the system's).
void CreateParents(const BoundedName& path) {
  const char16_t* text = path.Text();
  const uint32_t machine = sizeof(u"\\Registry\\Machine") / sizeof(char16_t) - 1;
  uint32_t last = 0;
  for (uint32_t i = 0; i < path.Length(); ++i)
    if (text[i] == u'\\') last = i;
  for (uint32_t i = machine + 1; i < last + 1; ++i) {
    if (text[i] != u'\\' || text[i - 1] == u'\\') continue;
    BoundedName prefix;
    char16_t piece[2] = {0, 0};
    for (uint32_t j = 0; j < i; ++j) {
      piece[0] = text[j];
      prefix.Append(piece);
    }
    HANDLE key = nullptr;
    if (NT_SUCCESS(OpenKey(prefix.Text(), &key, true, REG_OPTION_NON_VOLATILE))) ZwClose(key);
  }
}

// K of step 1: DeviceClasses\<category>\##?#<instance with #>#<category>.
void InterfaceKey(const char16_t* servicePath, const char16_t* category, BoundedName* key, BoundedName* instance) {
  ReadDeviceInstance(servicePath, instance);
  BoundedName hashed = *instance;
  hashed.Replace(u'\\', u'#');
  key->Clear();
  key->Append(kDeviceClasses);
  key->Append(category);
  key->Append(u"\\##?#");
  key->Append(hashed.Text());
  key->Append(u"#");
  key->Append(category);
  // The class keys are the system's; a fresh machine may lack them.
  BoundedName classKey;
  classKey.Append(kDeviceClasses);
  classKey.Append(category);
  CreateParents(classKey);
  HANDLE handle = nullptr;
  if (NT_SUCCESS(OpenKey(classKey.Text(), &handle, true, REG_OPTION_NON_VOLATILE))) ZwClose(handle);
}

bool Contains(const char16_t* text, const char16_t* part) {
  const uint32_t n = Length(part);
  for (const char16_t* p = text; *p; ++p)
    if (std::memcmp(p, part, n * sizeof(char16_t)) == 0) return true;
  return false;
}

// Calls `each` with the "Properties" key of the first `limit` endpoints of
// a store.
template <typename Each>
void ForEachStoreEndpoint(const char16_t* store, ULONG limit, Each each) {
  HANDLE storeKey = nullptr;
  if (!NT_SUCCESS(OpenKey(store, &storeKey, false))) return;
  alignas(8) uint8_t buffer[sizeof(KEY_BASIC_INFORMATION) + 512];
  for (ULONG index = 0; index < limit; ++index) {
    ULONG got = 0;
    if (!NT_SUCCESS(ZwEnumerateKey(storeKey, index, KeyBasicInformation, buffer, sizeof(buffer) - 2, &got))) break;
    auto* basic = reinterpret_cast<KEY_BASIC_INFORMATION*>(buffer);
    BoundedName path;
    path.Append(store);
    path.Append(u"\\");
    const uint32_t units = basic->NameLength / sizeof(char16_t);
    char16_t piece[2] = {0, 0};
    for (uint32_t i = 0; i < units; ++i) {
      piece[0] = reinterpret_cast<const char16_t*>(basic->Name)[i];
      path.Append(piece);
    }
    path.Append(u"\\Properties\\");
    HANDLE properties = nullptr;
    if (!NT_SUCCESS(OpenKey(path.Text(), &properties, false))) continue;
    each(properties);
    ZwClose(properties);
  }
  ZwClose(storeKey);
}

}  // namespace

void ReadDeviceInstance(const char16_t* servicePath, BoundedName* instance) {
  instance->Clear();
  BoundedName path;
  path.Append(servicePath);
  path.Append(u"\\Enum");
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(path.Text(), &key, false))) return;
  ReadText(key, u"0", instance);
  ZwClose(key);
}

NTSTATUS WriteInterfaceEntries(const char16_t* servicePath, const char16_t* category, const char16_t* subdevice,
                               const char16_t* friendlyName) {
  BoundedName path, instance;
  InterfaceKey(servicePath, category, &path, &instance);
  HANDLE key = nullptr;
  NTSTATUS status = OpenKey(path.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  status = SetText(key, u"DeviceInstance", instance.Text());
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;

  path.Append(u"\\#");
  path.Append(subdevice);
  status = OpenKey(path.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  ZwClose(key);

  path.Append(u"\\Device Parameters");
  status = OpenKey(path.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  status = SetText(key, u"CLSID", u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
  if (NT_SUCCESS(status)) status = SetText(key, u"FriendlyName", friendlyName);
  ZwClose(key);
  return status;
}

void RemoveControlKey(const char16_t* servicePath, const char16_t* category, const char16_t* subdevice) {
  BoundedName path, instance;
  InterfaceKey(servicePath, category, &path, &instance);
  path.Append(u"\\#");
  path.Append(subdevice);
  BoundedName control = path;
  control.Append(u"\\Control");
  HANDLE key = nullptr;
  if (NT_SUCCESS(OpenKey(control.Text(), &key, true))) {
    ZwDeleteKey(key);
    ZwClose(key);
  }
  if (NT_SUCCESS(OpenKey(path.Text(), &key, true))) {
    ZwDeleteKey(key);
    ZwClose(key);
  }
}

void WriteHostBufferSize(const char16_t* friendlyName, uint32_t frames) {
  BoundedName path;
  path.Append(kHostHardware);
  path.Append(friendlyName);
  CreateParents(path);
  const char16_t* text = path.Text();
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(text, &key, true))) return;
  const ULONG value = frames;
  SetValue(key, u"BufferSize", REG_DWORD, &value, sizeof(value));
  ZwClose(key);
}

void UpdateStoredFormats(uint32_t rate) {
  for (const char16_t* store : {kStoreRender, kStoreCapture}) {
    ForEachStoreEndpoint(store, kStoreEndpoints, [rate](HANDLE properties) {
      BoundedName device;
      if (!ReadText(properties, kDeviceText, &device) || !Contains(device.Text(), u"zfwawave64")) return;
      for (const auto& valueName : kFormatValues) {
        KEY_VALUE_PARTIAL_INFORMATION* info = ReadValue(properties, valueName);
        if (!info) continue;
        uint8_t* data = info->Data;
        // An 8-byte header, then the format up to its block alignment.
        if (info->DataLength >= 22) {
          uint32_t stored, blockAlign = 0;
          std::memcpy(&stored, data + 12, 4);
          std::memcpy(&blockAlign, data + 20, 2);
          if (stored != rate) {
            const uint32_t average = rate * blockAlign;
            std::memcpy(data + 12, &rate, 4);
            std::memcpy(data + 16, &average, 4);
            SetValue(properties, valueName, REG_BINARY, data, info->DataLength);
          }
        }
        ExFreePoolWithTag(info, kTag);
      }
    });
  }
}

void SetEndpointDescription(bool capture, const char16_t* subdevice, const char16_t* friendlyName) {
  BoundedName expected;
  expected.Append(kExpectedPrefix);
  expected.Append(subdevice);
  // Every endpoint of the store, not only the first 51 the format update
  // looks at.
  ForEachStoreEndpoint(capture ? kStoreCapture : kStoreRender, ~0u, [&](HANDLE properties) {
    BoundedName device;
    if (!ReadText(properties, kDeviceText, &device) || device.Length() != expected.Length() ||
        std::memcmp(device.Text(), expected.Text(), expected.Length() * sizeof(char16_t)) != 0)
      return;
    SetText(properties, kDescription, friendlyName);
  });
}

}  // namespace wave
