#include "video/lib/pci/tests/PCIVideoFixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/tests/RequestRecorder.h"

namespace {
constexpr uint32_t kCallMethodCode = 0x222017;
}  // namespace

PCIVideoFixture::PCIVideoFixture() = default;
PCIVideoFixture::~PCIVideoFixture() = default;

void PCIVideoFixture::TearDown() {
  fConfig.reset();
  fAnswers.reset();
  fService.reset();
  fCard.reset();
  VideoMachineFixture::TearDown();
}

void PCIVideoFixture::PlugCard(const char* model, const std::string& words) {
  const auto slots = Plug(std::string("pcie Sarvex product=pcivideo model=") + model + (words.empty() ? "" : " " + words));
  for (uint32_t slot : slots)
    if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
  ASSERT_NE(fCard, nullptr);
  PCIVideoServiceFactory factory;
  ASSERT_EQ(factory.GetNumServices(), 1u);
  fService = std::make_unique<VideoService>(factory.GetNthService(0));
}

PCIVideoConfig* PCIVideoFixture::OpenConfig() {
  fConfig = fService->CreateVideoConfig();
  return fConfig.get() ? fConfig->GetPCIVideoConfig(false) : nullptr;
}

size_t PCIVideoFixture::WritesOf(uint32_t key, size_t from) const {
  const auto commands = fCard->Commands();
  size_t n = 0;
  for (size_t i = from; i < commands.size(); ++i)
    if (commands[i].code == key && !commands[i].read) ++n;
  return n;
}

void PCIVideoFixture::AnswerInsteadOfTheDriver(uint32_t selector, std::vector<uint8_t> reply, uint32_t connection) {
  fAnswers.reset();
  // The call block: connection, selector, input and output sizes, then
  // the input and output addresses in the caller's memory.
  auto answer = [selector, connection, reply = std::move(reply)](const RecordedRequest& request) {
    if (request.code != kCallMethodCode || request.input.size() < 32 || request.Word(4) != selector) return false;
    if (connection && request.Word(0) != connection) return false;
    auto* out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(request.Quad(24)));
    if (!out) return false;
    std::memcpy(out, reply.data(), std::min<size_t>(reply.size(), request.Word(12)));
    return true;
  };
  fAnswers = std::make_unique<RequestRecorder>(*fMachine, u"\\Device\\ZARNPCIVideoServiceHost", nullptr, answer);
  ASSERT_TRUE(fAnswers->Attached());
}

void PCIVideoFixture::Step(int ms, int stepMs) {
  for (int t = 0; t < ms; t += stepMs) {
    platform::Clock::AdvanceMs(stepMs);
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
  }
}

void PCIVideoFixture::StepSettled(int ms, int stepMs) {
  for (int t = 0; t < ms; t += stepMs) {
    Step(stepMs, stepMs);
    EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "a woken thread did not wait again";
  }
}

void PCIVideoFixture::RunStepping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 100000 && !done; ++i) {
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
    if (!done) Step(2);
  }
  worker.join();
}
