#include "drivers/midi/port/PortRegistryNames.h"

#include <cstdio>

#include "drivers/midi/port/MidiTextBuffer.h"
#include "platform/ks/ks.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/zw.h"

namespace {

constexpr const char16_t* kDeviceClasses = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";

void GuidText(const GUID& g, MidiTextBuffer* out) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  out->AppendAscii(text);
}

// The interface key K of the category for the instance.
void InterfaceKey(const GUID& category, const char16_t* instance, MidiTextBuffer* key) {
  MidiTextBuffer g;
  GuidText(category, &g);
  MidiTextBuffer hashed;
  hashed.Set(instance);
  hashed.Replace(u'\\', u'#');
  key->Set(kDeviceClasses);
  key->Append(g.text);
  key->Append(u"\\##?#");
  key->Append(hashed.text);
  key->Append(u"#");
  key->Append(g.text);
}

NTSTATUS OpenKeyOnce(const char16_t* path, bool create, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  *key = nullptr;
  return create ? ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_VOLATILE, nullptr)
                : ZwOpenKey(key, KEY_ALL_ACCESS, &attributes);
}

NTSTATUS SetText(HANDLE key, const char16_t* valueName, const char16_t* text) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(valueName));
  ULONG n = 0;
  while (text[n]) ++n;
  return ZwSetValueKey(key, &name, 0, REG_SZ, const_cast<char16_t*>(text), (n + 1) * sizeof(char16_t));
}

// Creating a key creates the keys above it that are missing (the class
// key of a category no device has used yet).
NTSTATUS OpenKey(const char16_t* path, bool create, HANDLE* key) {
  NTSTATUS status = OpenKeyOnce(path, create, key);
  if (!create || status != STATUS_OBJECT_NAME_NOT_FOUND) return status;
  MidiTextBuffer parent;
  parent.Set(path);
  while (parent.length > 0 && parent.text[parent.length - 1] != u'\\') --parent.length;
  if (parent.length <= 1) return status;
  parent.text[--parent.length] = 0;
  HANDLE above;
  status = OpenKey(parent.text, true, &above);
  if (!NT_SUCCESS(status)) return status;
  ZwClose(above);
  return OpenKeyOnce(path, create, key);
}

const GUID* const kCategories[] = {&KSCATEGORY_RENDER, &KSCATEGORY_CAPTURE, &KSCATEGORY_AUDIO};

}  // namespace

namespace PortRegistryNames {

NTSTATUS Write(const char16_t* instance, const char16_t* subdevice, const char16_t* friendly) {
  for (const GUID* category : kCategories) {
    MidiTextBuffer k;
    InterfaceKey(*category, instance, &k);
    HANDLE key;
    NTSTATUS status = OpenKey(k.text, true, &key);
    if (!NT_SUCCESS(status)) return status;
    status = SetText(key, u"DeviceInstance", instance);
    ZwClose(key);
    if (!NT_SUCCESS(status)) return status;
    k.Append(u"\\#");
    k.Append(subdevice);
    status = OpenKey(k.text, true, &key);
    if (!NT_SUCCESS(status)) return status;
    ZwClose(key);
    k.Append(u"\\Device Parameters");
    status = OpenKey(k.text, true, &key);
    if (!NT_SUCCESS(status)) return status;
    status = SetText(key, u"CLSID", u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
    if (NT_SUCCESS(status)) status = SetText(key, u"FriendlyName", friendly);
    ZwClose(key);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

void Remove(const char16_t* instance, const char16_t* subdevice) {
  for (const GUID* category : kCategories) {
    MidiTextBuffer k;
    InterfaceKey(*category, instance, &k);
    MidiTextBuffer sub = k;
    sub.Append(u"\\#");
    sub.Append(subdevice);
    MidiTextBuffer paths[5] = {sub, sub, sub, k, k};
    paths[0].Append(u"\\Control");
    paths[1].Append(u"\\Device Parameters");
    paths[3].Append(u"\\Control");
    for (int i = 0; i < 5; ++i) {
      HANDLE key;
      if (!NT_SUCCESS(OpenKey(paths[i].text, false, &key))) {
        // A missing Control key is the usual case; anything else ends the
        // removal for this category.
        if (i == 0 || i == 3) continue;
        break;
      }
      ZwDeleteKey(key);
      ZwClose(key);
    }
  }
}

}  // namespace PortRegistryNames
