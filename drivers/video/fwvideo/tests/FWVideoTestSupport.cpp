#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"

#include <gtest/gtest.h>

#include "drivers/video/fwvideo/BusRequest.h"
#include "drivers/video/fwvideo/FireWireNode.h"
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

void RecordingEvents::NodeJoined(FireWireNode* node) {
  std::lock_guard<std::mutex> lock(fLock);
  ++fJoined;
  node->SetHandle(fNextHandle++);
}

void RecordingEvents::NodeLeft(FireWireNode*) {
  std::lock_guard<std::mutex> lock(fLock);
  ++fLeft;
}

void RecordingEvents::PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.push_back({0, key, a, b, c, exceptClient});
}

void RecordingEvents::PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.push_back({clientId, key, a, b, c, 0});
}

std::vector<RecordingEvents::Post> RecordingEvents::Posts(ULONG key) {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<Post> out;
  for (const Post& p : fPosts)
    if (key == 0 || p.key == key) out.push_back(p);
  return out;
}

void RecordingEvents::Clear() {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.clear();
}

}  // namespace fwvideo_test
