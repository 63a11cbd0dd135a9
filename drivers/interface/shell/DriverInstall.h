// What the interface driver's installation puts on a machine, as its INF
// file would: the driver under its service name, the hardware IDs it
// serves (the compatible IDs of the simulated vendor's units on each bus),
// and the hardware-id words of its software-bus children under the service
// key's "Children" subkey ("0" the wave child, "2" the MIDI child).
#pragma once

namespace platform::wdm {
class Machine;
}

// The service's compatible IDs: "1394\5A524E", "USB\VID_524E", "PCI\VEN_524E".
extern const char16_t* const kInterfaceDriverHardwareIds[3];
// The children's words: the bus builds "ZarnFWAudio64\<word>" from them.
inline constexpr const char16_t* kWaveChildWord = u"zfwawave64";
inline constexpr const char16_t* kMidiChildWord = u"ZFWAMidi";

// Registers the driver's entry, maps its hardware IDs and writes the
// "Children" values. Answers false when the registry refused a value.
bool InstallInterfaceDriver(platform::wdm::Machine& machine);
