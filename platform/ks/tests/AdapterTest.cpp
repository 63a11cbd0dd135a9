#include <gtest/gtest.h>

#include <string>

#include "platform/ks/adapter.h"
#include "platform/ks/ports.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("Test");
constexpr const char16_t* kService = u"TestAdapter";

// A render filter: streaming pin 0 (sink, KSCATEGORY_RENDER), bridge pin 1.
class RenderMiniport : public IMiniportWaveCyclic, public IPowerNotify, public CUnknown {
 public:
  RenderMiniport() : CUnknown(nullptr) {
    pins[0].KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    pins[0].KsPinDescriptor.Category = &KSCATEGORY_RENDER;
    pins[1].KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
    pins[1].KsPinDescriptor.Category = &KSNODETYPE_SPEAKER;
    filter.PinCount = 2;
    filter.Pins = pins;
    ++sLive;
  }
  ~RenderMiniport() override { --sLive; }
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IMiniportWaveCyclic || iid == IID_IMiniport) {
      *object = static_cast<IMiniportWaveCyclic*>(this);
    } else if (iid == IID_IPowerNotify) {
      *object = static_cast<IPowerNotify*>(this);
    } else {
      return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    AddRef();
    return STATUS_SUCCESS;
  }
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* d) override {
    *d = &filter;
    return STATUS_SUCCESS;
  }
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS Init(PUNKNOWN, PRESOURCELIST resources, PPORTWAVECYCLIC) override {
    sResources = resources ? resources->NumberOfEntries() : 99;
    return STATUS_SUCCESS;
  }
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM*, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN, PKSDATAFORMAT, PDMACHANNEL*,
                     PSERVICEGROUP*) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  void PowerChangeNotify(POWER_STATE state) override { sPower.push_back(state.DeviceState); }

  PCPIN_DESCRIPTOR pins[2] = {};
  PCFILTER_DESCRIPTOR filter = {};
  static int sLive;
  static ULONG sResources;
  static std::vector<DEVICE_POWER_STATE> sPower;
};
int RenderMiniport::sLive = 0;
ULONG RenderMiniport::sResources = 0;
std::vector<DEVICE_POWER_STATE> RenderMiniport::sPower;

std::vector<NTSTATUS> gRegistrations;

NTSTATUS RegisterFilter(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, const char16_t* name) {
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
  if (!NT_SUCCESS(status)) return status;
  auto* miniport = new (NonPagedPool, kTag) RenderMiniport();
  miniport->AddRef();
  status = port->Init(device, irp, static_cast<IMiniportWaveCyclic*>(miniport), nullptr, resources);
  miniport->Release();
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, reinterpret_cast<PCWSTR>(name), port);
  if (!NT_SUCCESS(status)) static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port))->Disconnect();
  port->Release();
  return status;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  gRegistrations.push_back(RegisterFilter(device, irp, resources, u"Wave1"));
  gRegistrations.push_back(RegisterFilter(device, irp, resources, u"WAVE1"));
  gRegistrations.push_back(RegisterFilter(device, irp, resources, u"Wave2"));
  gRegistrations.push_back(RegisterFilter(device, irp, resources, u"Wave3"));
  return STATUS_SUCCESS;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, StartDevice, 2, 0); }

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING path) { return PcInitializeAdapterDriver(driver, path, AddDevice); }

TEST(AdapterTest, StartRegistersOneFilterPerNameWithItsInterfacesUpToTheLimit) {
  platform::wdm::Machine machine;
  gRegistrations.clear();
  machine.RegisterDriver(kService, Entry);
  PDEVICE_OBJECT pdo = nullptr;
  ASSERT_EQ(machine.AddRootDevice(kService, {u"ROOT\\TestAdapter"}, &pdo), STATUS_SUCCESS);
  ASSERT_EQ(gRegistrations.size(), 4u);
  EXPECT_EQ(gRegistrations[0], STATUS_SUCCESS);
  EXPECT_EQ(gRegistrations[1], STATUS_OBJECT_NAME_COLLISION);  // names compare without case
  EXPECT_EQ(gRegistrations[2], STATUS_SUCCESS);
  EXPECT_EQ(gRegistrations[3], STATUS_INSUFFICIENT_RESOURCES);  // two subdevices at most
  EXPECT_EQ(RenderMiniport::sLive, 2);

  const auto subdevices = platform::ks::Subdevices();
  ASSERT_EQ(subdevices.size(), 2u);
  EXPECT_EQ(subdevices[0].name, u"Wave1");
  // Render and audio interfaces, each ending in the subdevice's name.
  ASSERT_EQ(subdevices[0].interfaceLinks.size(), 2u);
  for (const std::u16string& link : subdevices[0].interfaceLinks) {
    EXPECT_EQ(link.substr(link.size() - 6), u"\\Wave1") << std::string(link.begin(), link.end());
    EXPECT_EQ(platform::ks::PortOfInterface(link), subdevices[0].port);
  }
  EXPECT_NE(subdevices[0].interfaceLinks[0], subdevices[0].interfaceLinks[1]);
  EXPECT_EQ(platform::ks::PortOfInterface(u"\\\\?\\nothing"), nullptr);

  // Sleep and wake bring the device states that go with them to the
  // miniports that asked for power changes.
  RenderMiniport::sPower.clear();
  machine.SetSystemPower(PowerSystemSleeping3);
  machine.SetSystemPower(PowerSystemWorking);
  platform::wdm::SettleKernel();
  EXPECT_EQ(RenderMiniport::sPower, (std::vector<DEVICE_POWER_STATE>{PowerDeviceD3, PowerDeviceD3, PowerDeviceD0,
                                                                     PowerDeviceD0}));

  ASSERT_EQ(machine.RemoveDevice(pdo), STATUS_SUCCESS);
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  EXPECT_EQ(RenderMiniport::sLive, 0);
}

}  // namespace
