// The FireWire video driver ZARNFWVideo as the machine loads it: its entry,
// its dispatch of the control device's and the function devices'
// requests, and its installation (the video units' hardware IDs).
#pragma once

#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"
class FWVideoDeviceManager;

inline constexpr char16_t kFWVideoServiceName[] = u"ZARNFWVideo";

NTSTATUS FWVideoDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// The OS class of a system version: 0 (before 5.1: the driver stays
// inert), 1-3 (5.1 by service pack, 5.2), 4 (6.0, 6.1 servers, 10.0 and
// later), 5 (6.1 workstations, 6.2, 6.3).
ULONG FWVideoOsClass(ULONG major, ULONG minor, USHORT servicePack, UCHAR productType);
// The loaded driver's device manager (null when not loaded or inert).
FWVideoDeviceManager* FWVideoManager();

// The package: its driver file is ZARNFWVideo.sys. The video units'
// software versions (34-36 and the older 18-20) under the simulated vendor:
// their full hardware IDs win over the interface driver's compatible ID
// "1394\5A524E".
inline platform::wdm::DriverPackage FWVideoDriverPackage() {
  return {kFWVideoServiceName,
          u"ZARNFWVideo.sys",
          {u"1394\\5A524E&000022", u"1394\\5A524E&000023", u"1394\\5A524E&000024", u"1394\\5A524E&000012",
           u"1394\\5A524E&000013", u"1394\\5A524E&000014"},
          {}};
}
// Registers the driver with the machine and binds it to the video units'
// full hardware IDs (ahead of the interface driver's compatible ID).
bool InstallFWVideoDriver(platform::wdm::Machine& machine);
