// What the interface driver's installation puts on a machine, as its INF
// file would: the driver under its service name, the hardware IDs it
// serves (the compatible IDs of the simulated vendor's units on each bus),
// and the hardware-id words of its software-bus children under the service
// key's "Children" subkey ("0" the wave child, "2" the MIDI child).
#pragma once

#include "drivers/interface/shell/ShellDriver.h"
#include "platform/wdm/DriverPackage.h"

// The service's compatible IDs: "1394\5A524E", "USB\VID_524E", "PCI\VEN_524E".
inline constexpr const char16_t* kInterfaceDriverHardwareIds[3] = {u"1394\\5A524E", u"USB\\VID_524E",
                                                                   u"PCI\\VEN_524E"};
// The children's words: the bus builds "ZarnFWAudio64\<word>" from them.
inline constexpr const char16_t* kWaveChildWord = u"zfwawave64";
inline constexpr const char16_t* kMidiChildWord = u"ZFWAMidi";

// The package: its driver file is ZarnFWA64.sys.
inline platform::wdm::DriverPackage InterfaceDriverPackage() {
  return {kInterfaceDriverServiceName,
          u"ZarnFWA64.sys",
          {kInterfaceDriverHardwareIds, kInterfaceDriverHardwareIds + 3},
          {{u"Children", u"0", kWaveChildWord}, {u"Children", u"2", kMidiChildWord}}};
}

// Registers the driver's entry, maps its hardware IDs and writes the
// "Children" values. Answers false when the registry refused a value.
bool InstallInterfaceDriver(platform::wdm::Machine& machine);
