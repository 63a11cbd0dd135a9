#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"

#include <gtest/gtest.h>

#include "drivers/video/fwvideo/BusRequest.h"
#include "hardware/MachineDescription.h"
#include "platform/win32/clock.h"

namespace fwvideo_test {

VideoBus::VideoBus(const std::string& line) {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  hardware::MachineDescription d;
  std::string error;
  EXPECT_TRUE(hardware::MachineDescription::Parse(line + "\n", &d, &error)) << error;
  fSlots = fHardware.Apply(d);
  for (uint32_t slot : fSlots)
    if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) fUnits.push_back(unit);
  EXPECT_EQ(fUnits.size(), 3u);
  EXPECT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
}

VideoBus::~VideoBus() {
  std::string report;
  if (!fStopped) {
    EXPECT_TRUE(StopClean(&report)) << report;
  }
  fBuses.reset();
  fMachine.reset();
  platform::Clock::SetManual(false);
}

PDEVICE_OBJECT VideoBus::Pdo(hardware::FwVideoNode::Role role) {
  return fBuses->ChildOf(fSlots.at(static_cast<size_t>(role)));
}

void VideoBus::Settle() {
  fBuses->Settle1394();
  platform::wdm::SettleKernel();
  fBuses->Settle1394();
}

bool VideoBus::StopClean(std::string* report) {
  fStopped = true;
  Settle();
  return fBuses->Stop(report);
}

TestTarget::TestTarget(PDEVICE_OBJECT pdo) : fPdo(pdo) { RefreshGeneration(); }

bool TestTarget::RefreshGeneration() {
  ++fRefreshes;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
  if (!NT_SUCCESS(CallBus(&irb, fPdo))) return false;
  fGeneration = irb.u.GetGenerationCount.GenerationCount;
  return true;
}

}  // namespace fwvideo_test
