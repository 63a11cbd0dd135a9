// The card driver's shell: the entry routine, the one card device per card
// (it is also the control device "\DosDevices\ZARNSL" that clients open),
// its Plug and Play and power handling, and the wave child it enumerates
// from Services\ZARNSL64\Children. Client requests go to the shared
// control protocol, whose method host is the card's numbered API.
#pragma once

#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"

namespace sl {

inline constexpr const char16_t* kServiceName = u"ZarnSL64";
inline constexpr const char16_t* kDeviceName = u"\\DosDevices\\ZARNSL";
// The card device's security descriptor and device class.
inline constexpr const char16_t* kDeviceSddl = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;WD)";
inline constexpr GUID kDeviceClass = {0x5A53C1A5, 0x0D3E, 0x4B6C, {0x9F, 0x1E, 0x2C, 0x7A, 0x8B, 0x9D, 0x0E, 0x41}};
// The hardware IDs the driver serves: the card's vendor with device IDs 3
// to 6 (6 is a card this driver does not know; its start fails).
inline constexpr const char16_t* kHardwareIds[4] = {u"PCI\\VEN_524E&DEV_0003", u"PCI\\VEN_524E&DEV_0004",
                                                   u"PCI\\VEN_524E&DEV_0005", u"PCI\\VEN_524E&DEV_0006"};
// The word the wave child's IDs are built from ("ZarnSL64\<word>").
inline constexpr const char16_t* kWaveChildWord = u"zslwave64";
// The package: its driver file is ZarnSL64.sys.
inline platform::wdm::DriverPackage SLDriverPackage() {
  return {kServiceName, u"ZarnSL64.sys", {kHardwareIds, kHardwareIds + 4}, {{u"Children", u"0", kWaveChildWord}}};
}

NTSTATUS SLDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// Registers the driver, maps its hardware IDs and writes the "Children"
// value. False when the registry refused it.
bool InstallSLDriver(platform::wdm::Machine& machine);

// The started card's device, null when none (for tests and the machine
// program).
PDEVICE_OBJECT CardDevice();

// Test hooks: the next ChildList allocation at driver entry fails.
void FailNextChildListAllocation();

}  // namespace sl
