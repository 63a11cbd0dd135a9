#include "plugins/avid/Enumerators.h"

#include <new>
#include <string>

#include "framework/items/LocalizedString.h"
#include "plugins/avid/Formats.h"
#include "plugins/avid/ZARNDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoService.h"

namespace AvidPlugIn {

namespace {

constexpr char kSource[] = "AvidPlugInEnumerators";

template <typename Interface>
ACFRESULT Answer(Interface* self, const GUID& own, const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == own) && !(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = self;
  self->AddRef();
  return acf::kOK;
}

UString Localized(const char* key) {
  UString text;
  try {
    text = Orvanta::GetLocalizedString(key);
  } catch (...) {
  }
  return text.IsEmpty() ? UString(key, UString::kUTF8) : text;
}

void ReplaceFirst(UString& text, char16_t mark, const UString& with) {
  for (size_t i = 0; i < text.Length(); ++i)
    if (text[i] == mark) {
      text.erase(i, 1);
      text.insert(i, with);
      return;
    }
}

void Give(acf::HostString* string, acf::HostString** out) {
  if (!out) return;
  *out = string;
  if (string) string->AddRef();
}

}  // namespace

ACFRESULT MakeString(acf::HostComponentFactory* factory, const UString& text, acf::HostString** out) {
  *out = nullptr;
  if (!factory) return acf::kPointer;
  acf::HostString* string = nullptr;
  ACFRESULT result = factory->CreateInstance(acf::kCLSID_HostString, nullptr, acf::kIID_HostString,
                                             reinterpret_cast<void**>(&string));
  if (result != acf::kOK || !string) return result != acf::kOK ? result : acf::kPointer;
  const std::string bytes = text.ToUTF8();
  result = string->Set(1, bytes.c_str(), static_cast<uint32_t>(bytes.size() + 1));
  if (result != acf::kOK) {
    string->Release();
    return result;
  }
  *out = string;
  return acf::kOK;
}

// ---- video formats ----

VideoFormatEnumerator::VideoFormatEnumerator(Formats* formats) : fFormats(formats) {
  if (fFormats) fFormats->AddRef();
}
VideoFormatEnumerator::~VideoFormatEnumerator() {
  if (fFormats) fFormats->Release();
}
ACFRESULT VideoFormatEnumerator::QueryInterface(const GUID& iid, void** object) {
  return Answer(static_cast<acf::IVideo_FormatEnumerator*>(this), acf::kIID_IVideo_FormatEnumerator, iid, object);
}
ACFRESULT VideoFormatEnumerator::GetCount(uint32_t* count) {
  if (!count) return acf::kPointer;
  *count = fFormats ? static_cast<uint32_t>(fFormats->Descriptions().size()) : 0;
  return acf::kOK;
}
ACFRESULT VideoFormatEnumerator::Next(acf::HostVideoFormat** format) {
  if (!format) {
    fIndex = 0;
    return acf::kOK;
  }
  *format = nullptr;
  if (!fFormats || fIndex >= fFormats->Descriptions().size()) return acf::kEnumerationEnd;
  *format = fFormats->Descriptions()[fIndex++];
  (*format)->AddRef();
  return acf::kOK;
}

// ---- sample rates ----

SampleRateEnumerator::SampleRateEnumerator(bool highRates) : fCount(highRates ? 4 : 2) {}
ACFRESULT SampleRateEnumerator::QueryInterface(const GUID& iid, void** object) {
  return Answer(static_cast<acf::IAudio_SampleRateEnumerator*>(this), acf::kIID_IAudio_SampleRateEnumerator, iid,
                object);
}
ACFRESULT SampleRateEnumerator::GetCount(uint32_t* count) {
  if (!count) return acf::kPointer;
  *count = fCount;
  return acf::kOK;
}
ACFRESULT SampleRateEnumerator::Next(int32_t* rateCode) {
  static constexpr int32_t kCodes[] = {13, 18, 23, 28};
  if (!rateCode) {
    fIndex = 0;
    return acf::kOK;
  }
  if (fIndex >= fCount) return acf::kEnumerationEnd;
  *rateCode = kCodes[fIndex++];
  return acf::kOK;
}

// ---- versioned resources ----

VersionedResource::VersionedResource(uint32_t kind, uint32_t status, acf::HostString* name, acf::HostString* text,
                                     acf::HostString* first, acf::HostString* second, acf::HostString* third)
    : fKind(kind), fStatus(status), fStrings{name, text, first, second, third} {}

VersionedResource::~VersionedResource() {
  for (acf::HostString* string : fStrings)
    if (string) string->Release();
}

ACFRESULT VersionedResource::QueryInterface(const GUID& iid, void** object) {
  return Answer(static_cast<acf::IHw_VersionedResource*>(this), acf::kIID_IHw_VersionedResourceEnumerator, iid,
                object);
}
ACFRESULT VersionedResource::GetName(acf::HostString** name, uint32_t* kind) {
  Give(fStrings[0], name);
  if (kind) *kind = fKind;
  return acf::kOK;
}
ACFRESULT VersionedResource::GetStatus(uint32_t* status, acf::HostString** text) {
  if (status) *status = fStatus;
  Give(fStrings[1], text);
  return acf::kOK;
}
ACFRESULT VersionedResource::GetVersions(acf::HostString** first, acf::HostString** second, acf::HostString** third) {
  Give(fStrings[2], first);
  Give(fStrings[3], second);
  Give(fStrings[4], third);
  return acf::kOK;
}

VersionedResourceEnumerator::~VersionedResourceEnumerator() {
  for (VersionedResource* resource : fResources) resource->Release();
}

ACFRESULT VersionedResourceEnumerator::QueryInterface(const GUID& iid, void** object) {
  return Answer(static_cast<acf::IHw_VersionedResourceEnumerator*>(this), acf::kIID_IHw_VersionedResourceEnumerator,
                iid, object);
}
ACFRESULT VersionedResourceEnumerator::GetCount(uint32_t* count) {
  if (!count) return acf::kPointer;
  *count = static_cast<uint32_t>(fResources.size());
  return acf::kOK;
}
ACFRESULT VersionedResourceEnumerator::Next(acf::IHw_VersionedResource** resource) {
  if (!resource) {
    fIndex = 0;
    return acf::kOK;
  }
  *resource = nullptr;
  if (fIndex >= fResources.size()) return acf::kEnumerationEnd;
  *resource = fResources[fIndex++];
  (*resource)->AddRef();
  return acf::kOK;
}

ACFRESULT VersionedResourceEnumerator::Create(acf::HostComponentFactory* factory, ZARNDevice& adaptor, AudioAPI* api,
                                              bool held, VersionedResourceEnumerator** out) {
  if (!out) return acf::kPointer;
  *out = nullptr;
  auto* list = new (std::nothrow) VersionedResourceEnumerator;
  if (!list) return acf::kOutOfMemory;
  list->AddRef();

  // One entry of (name, kind, status, second text, version) in host strings.
  auto add = [&](const UString& name, uint32_t kind, uint32_t status, const UString& text,
                 const UString& version) -> ACFRESULT {
    acf::HostString* strings[5] = {};
    const UString* texts[5] = {&name, &text, &version, &version, &version};
    for (int i = 0; i < 5; ++i) {
      const ACFRESULT made = MakeString(factory, *texts[i], &strings[i]);
      if (made != acf::kOK) {
        for (acf::HostString* s : strings)
          if (s) s->Release();
        ReportError(made, kSource, __LINE__, "Error Code: result");
        return made;
      }
    }
    auto* resource = new (std::nothrow) VersionedResource(kind, status, strings[0], strings[1], strings[2], strings[3],
                                                          strings[4]);
    if (!resource) {
      for (acf::HostString* s : strings) s->Release();
      ReportError(acf::kOutOfMemory, kSource, __LINE__, "Error Code: result");
      return acf::kOutOfMemory;
    }
    resource->AddRef();
    list->fResources.push_back(resource);
    return acf::kOK;
  };

  ACFRESULT result = acf::kOK;
  try {
    VideoConfig& config = *adaptor.GetConfig();
    const bool enabled = config.IsVideoEnabled();
    const bool connected = config.IsConnected();
    if (held && enabled && connected) {
      UString version;
      if (adaptor.GetDriverVersion(version)) result = add(Localized("Driver"), 1, 2, UString(), version);
      if (result == acf::kOK && adaptor.GetAudioDriverVersion(version, api))
        result = add(Localized("Audio driver"), 1, 2, UString(), version);
      if (result == acf::kOK && adaptor.GetFirmwareVersion(version, api))
        result = add(Localized("Firmware"), 4, 2, UString(), version);
      if (result == acf::kOK)
        result = add(Localized("Bootloader"), 4, 2, UString(),
                     FormatVersion(static_cast<uint32_t>(config.GetBootloaderVersion())));
    } else {
      UString message;
      if (!connected) {
        message = Localized(config.GetVideoService().IsHotSwappable() ? "PCIDeviceOfflineEjectable" : "PCIDeviceOffline");
      } else if (!held) {
        UString holder;
        if (adaptor.GetVideoHolderName(holder)) {
          message = Localized("InUseByKnownApplication");
          ReplaceFirst(message, u'#', holder);
        } else {
          message = Localized("InUseByUnknownApplication");
        }
      } else {
        message = Localized("CantUseVideoIsDisabled");
      }
      ReplaceFirst(message, u'*', config.GetName());
      result = add(UString(), 0, 0, message, UString());
    }
  } catch (...) {
    result = acf::kUnexpected;
  }
  if (result != acf::kOK) {
    list->Release();
    return result;
  }
  *out = list;
  return acf::kOK;
}

}  // namespace AvidPlugIn
