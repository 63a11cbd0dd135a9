#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"

#include "hardware/MachineDescription.h"
#include "platform/win32/clock.h"

namespace fw_test {

namespace {

TransportProvider* MakeFireWire(ProviderKind kind, uint32_t, const DeviceContext& context) {
  return kind == ProviderKind::kFireWire ? FireWireProvider::Make(context) : nullptr;
}

}  // namespace

void FireWireBench::SetUp() {
  platform::Clock::SetManual(true);
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  hardware::MachineDescription description = hardware::MachineDescription::Default();
  description.units.at(0).product = fProduct;
  // The bench drives the bare frames of the product's unit.
  description.units.at(0).noMixer = true;
  fSlot = fHardware.Apply(description).at(0);
  fUnit = std::static_pointer_cast<hardware::FireWireUnit>(fHardware.Find(fSlot));
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  fPdo = fBuses->ChildOf(fSlot);
  ASSERT_NE(fPdo, nullptr);
  fContext.deviceObject = fPdo;
  fContext.ioGuard = &fGuard;
  const ModelProduct* product = ModelFactory::FindProduct(fProduct);
  ASSERT_NE(product, nullptr);
  fFactory = new (std::nothrow) TestFactory(*product);
  Driver::SetProviderMaker(&MakeFireWire);
  fModel = new (std::nothrow) MinimalModel(fProduct, fContext, fFactory);
  ASSERT_NE(fModel, nullptr);
  fProvider = static_cast<FireWireProvider*>(fModel->GetProvider());
  ASSERT_NE(fProvider, nullptr);
  ASSERT_TRUE(fProvider->IsReady());
}

void FireWireBench::TearDown() {
  if (fBuses) Settle();
  delete fModel;
  fModel = nullptr;
  Driver::SetProviderMaker(nullptr);
  if (fBuses) {
    Settle();
    EXPECT_EQ(fBuses->AddressRanges1394(), 0u) << "the provider frees its host ranges";
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
  }
  platform::Clock::SetManual(false);
}

void FireWireBench::WireNotifyAddresses() {
  uint32_t high = 0, low = 0;
  fProvider->GetNotifyAddresses(&high, &low);
  fUnit->SetRegister(hardware::FireWireUnit::kStatusAddressHigh, high);
  fUnit->SetRegister(hardware::FireWireUnit::kStatusAddressLow, low);
  fProvider->GetBlockNotifyAddresses(&high, &low);
  fUnit->SetRegister(hardware::FireWireUnit::kBlockAddressHigh, high);
  fUnit->SetRegister(hardware::FireWireUnit::kBlockAddressLow, low);
}

}  // namespace fw_test
