// How Plug and Play finds the driver of a PCI device: the bus reports the
// device's class among its compatible IDs, and a PCI-to-PCI bridge, which
// is the system's own, takes no driver through a compatible ID such as its
// vendor's, while a device of the same vendor that is no bridge does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

std::vector<PDEVICE_OBJECT> gAdded;

NTSTATUS RefusingAddDevice(PDRIVER_OBJECT, PDEVICE_OBJECT pdo) {
  gAdded.push_back(pdo);
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS VendorDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverExtension->AddDevice = RefusingAddDevice;
  return STATUS_SUCCESS;
}

TEST(PciBridgeBinding, AVendorWideCompatibleIdBindsTheVendorsCardButNotItsBridge) {
  gAdded.clear();
  platform::wdm::Machine machine;
  hardware::Hardware hardware;
  platform::bus::Buses buses(machine, hardware);
  // A driver of the vendor's whole range, as an INF file that names the
  // vendor's compatible ID installs it.
  machine.RegisterDriver(u"VendorWide", VendorDriverEntry);
  machine.SetHardwareIdService(u"PCI\\VEN_524E", u"VendorWide");
  ASSERT_EQ(buses.Start(), STATUS_SUCCESS);
  hardware::MachineDescription description;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse(
      "pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001\n", &description, &error))
      << error;
  const std::vector<uint32_t> slots = hardware.Apply(description);
  platform::wdm::SettleKernel();
  buses.SettlePci();
  platform::wdm::SettleKernel();

  PDEVICE_OBJECT bridge = nullptr, card = nullptr;
  for (uint32_t slot : slots)
    (std::dynamic_pointer_cast<hardware::VideoCardBridge>(hardware.Find(slot)) ? bridge : card) = buses.ChildOf(slot);
  ASSERT_NE(bridge, nullptr);
  ASSERT_NE(card, nullptr);

  platform::wdm::Machine::DeviceInfo info;
  ASSERT_TRUE(machine.Describe(bridge, &info));
  const std::vector<std::u16string> bridgeIds = {u"PCI\\VEN_524E&CC_060400", u"PCI\\VEN_524E&CC_0604",
                                                 u"PCI\\VEN_524E", u"PCI\\CC_060400", u"PCI\\CC_0604"};
  EXPECT_EQ(info.compatibleIds, bridgeIds);
  EXPECT_TRUE(info.service.empty()) << "the bridge is not the vendor driver's";
  EXPECT_FALSE(info.failed);
  EXPECT_FALSE(info.started);
  EXPECT_TRUE(info.driverless);

  // The card is no bridge: the vendor's compatible ID reaches its driver
  // (whose AddDevice refuses it here).
  ASSERT_TRUE(machine.Describe(card, &info));
  EXPECT_EQ(info.service, u"VendorWide");
  EXPECT_TRUE(std::find(info.compatibleIds.begin(), info.compatibleIds.end(), u"PCI\\CC_0400") !=
              info.compatibleIds.end());
  EXPECT_TRUE(info.failed);
  EXPECT_EQ(gAdded, std::vector<PDEVICE_OBJECT>{card});

  for (uint32_t slot : slots) hardware.Pull(slot);
  platform::wdm::SettleKernel();
  std::string left;
  EXPECT_TRUE(buses.Stop(&left)) << left;
  if (machine.Driver(u"VendorWide")) machine.UnloadDriver(u"VendorWide");
}

}  // namespace
