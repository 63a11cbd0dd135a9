// The lists the hardware instance hands the host: its video formats, its
// sample rates, and its versioned resources (or one entry saying why the
// device cannot be used).
#pragma once

#include <vector>

#include "plugins/avid/AvidPlugInModule.h"

class UString;

namespace AvidPlugIn {

// A new host string holding the text (UTF-8, the terminator counted in its
// length), with its reference.
ACFRESULT MakeString(acf::HostComponentFactory* factory, const UString& text, acf::HostString** out);

class AudioAPI;
class Formats;
class ZARNDevice;

class VideoFormatEnumerator final : public acf::IVideo_FormatEnumerator, public CACFUnknown {
 public:
  explicit VideoFormatEnumerator(Formats* formats);
  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }
  ACFRESULT GetCount(uint32_t* count) override;
  ACFRESULT Next(acf::HostVideoFormat** format) override;

 private:
  ~VideoFormatEnumerator() override;
  Formats* fFormats;
  size_t fIndex = 0;
};

// Codes 13, 18, 23, 28: 44100, 48000, 88200 and 96000 Hz.
class SampleRateEnumerator final : public acf::IAudio_SampleRateEnumerator, public CACFUnknown {
 public:
  explicit SampleRateEnumerator(bool highRates);
  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }
  ACFRESULT GetCount(uint32_t* count) override;
  ACFRESULT Next(int32_t* rateCode) override;

 private:
  uint32_t fCount;
  uint32_t fIndex = 0;
};

class VersionedResource final : public acf::IHw_VersionedResource, public CACFUnknown {
 public:
  // Takes over one reference of each string.
  VersionedResource(uint32_t kind, uint32_t status, acf::HostString* name, acf::HostString* text,
                    acf::HostString* first, acf::HostString* second, acf::HostString* third);
  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }
  ACFRESULT GetName(acf::HostString** name, uint32_t* kind) override;
  ACFRESULT GetStatus(uint32_t* status, acf::HostString** text) override;
  ACFRESULT GetVersions(acf::HostString** first, acf::HostString** second, acf::HostString** third) override;

 private:
  ~VersionedResource() override;
  uint32_t fKind;
  uint32_t fStatus;
  acf::HostString* fStrings[5];
};

class VersionedResourceEnumerator final : public acf::IHw_VersionedResourceEnumerator, public CACFUnknown {
 public:
  // The resources of a device (Algorithms of the check), or a failure code.
  static ACFRESULT Create(acf::HostComponentFactory* factory, ZARNDevice& adaptor, AudioAPI* api, bool held,
                          VersionedResourceEnumerator** enumerator);

  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }
  ACFRESULT GetCount(uint32_t* count) override;
  ACFRESULT Next(acf::IHw_VersionedResource** resource) override;

 private:
  VersionedResourceEnumerator() = default;
  ~VersionedResourceEnumerator() override;
  std::vector<VersionedResource*> fResources;
  size_t fIndex = 0;
};

}  // namespace AvidPlugIn
