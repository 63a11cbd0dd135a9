// The card adapter on the booted machine: the function driver of each
// video card the PCI Express bus reports. At start it starts the card's
// device object on the translated resources and publishes the card's
// service in the service host; at removal it withdraws the service (which
// closes the card's connections) and stops the card. The driver's routing
// gives the service host its requests first.
#pragma once

#include <vector>

#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"

namespace pcivideo {

class PCIVideoDevice;

inline constexpr const char16_t* kPCIVideoServiceName = u"ZARNPCIVideo";

NTSTATUS PCIVideoDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// The package: its driver file is ZARNPCIVideo.sys, serving the card's
// hardware ID.
inline platform::wdm::DriverPackage PCIVideoDriverPackage() {
  return {kPCIVideoServiceName, u"ZARNPCIVideo.sys", {u"PCI\\VEN_524E&DEV_0100"}, {}};
}
// Registers the driver with the machine and maps the card's hardware id to
// it.
void InstallPCIVideoDriver(platform::wdm::Machine& machine);
// The device objects of the started cards, in start order (tests).
std::vector<PCIVideoDevice*> StartedCards();
// The status of the latest card start (tests).
NTSTATUS LastStartStatus();

}  // namespace pcivideo
