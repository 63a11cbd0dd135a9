#include "drivers/pcicard/tests/CardMachineFixture.h"

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"

void CardMachineFixture::SetUp() {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  ASSERT_TRUE(sl::InstallSLDriver(*fMachine));
}

void CardMachineFixture::TearDown() {
  zarn::DestroyApiSession();
  if (!fUnloaded) {
    std::string left;
    EXPECT_TRUE(UnloadClean(&left)) << left;
  }
  std::string left;
  EXPECT_TRUE(fBuses->Stop(&left)) << left;
  fBuses.reset();
  fMachine.reset();
  for (uint32_t slot : fSlots) fHardware.Pull(slot);
  fSlots.clear();
  platform::Clock::SetManual(false);
}

void CardMachineFixture::ForgetStoredSettings() {
  platform::RegistryDeleteValue(platform::wdm::Machine::ServiceKeyPath(sl::kServiceName), u"PersistentDataSize");
}

void CardMachineFixture::Boot(std::vector<std::shared_ptr<hardware::PcieUnit>> units) {
  for (auto& u : units) fSlots.push_back(fHardware.Plug(u));
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  fBuses->SettlePci();
}

std::shared_ptr<hardware::PciKqrCard> CardMachineFixture::Card(uint16_t device, bool dead) {
  auto card = std::make_shared<hardware::PciKqrCard>("PCI-KQR", device, 0x5A53000000000001ull + fSlots.size());
  card->SetDeadDsp(dead);
  return card;
}

void CardMachineFixture::Run(int64_t milliseconds) {
  for (int64_t i = 0; i < milliseconds; ++i) {
    platform::Clock::AdvanceMs(1);
    fBuses->SettlePci();
  }
}

void CardMachineFixture::Reboot(std::vector<std::shared_ptr<hardware::PcieUnit>> units,
                                const std::function<void()>& unplugged) {
  zarn::DestroyApiSession();
  std::string left;
  ASSERT_TRUE(UnloadClean(&left)) << left;
  ASSERT_TRUE(fBuses->Stop(&left)) << left;
  fBuses.reset();
  fMachine.reset();
  for (uint32_t slot : fSlots) fHardware.Pull(slot);
  fSlots.clear();
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  ASSERT_TRUE(sl::InstallSLDriver(*fMachine));
  fUnloaded = false;
  if (unplugged) unplugged();
  Boot(std::move(units));
}

platform::wdm::Machine::DeviceInfo CardMachineFixture::Node(uint32_t slot) {
  platform::wdm::Machine::DeviceInfo info;
  fMachine->Describe(fBuses->ChildOf(slot), &info);
  return info;
}

bool CardMachineFixture::UnloadClean(std::string* description) {
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(sl::kServiceName, &report);
  fUnloaded = true;
  if (description) *description = report.Describe();
  return report.Clean();
}

void CardMachineFixture::RouteAtUnity(StatusBlock* status, uint32_t pair, uint32_t input) {
  zarn::SetMixMute(status, pair, 0);
  zarn::SetMixFader(status, pair, 0x8000);
  zarn::SetMixInputMute(status, pair, input, 0);
  zarn::SetMixInputLevel(status, pair, input, 0x8000);
}
