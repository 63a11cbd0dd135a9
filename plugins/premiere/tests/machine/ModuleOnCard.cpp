#include "plugins/premiere/tests/machine/ModuleOnCard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/bus/Buses.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace premiere_test {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

std::vector<uint32_t> LineSamples(const uint8_t* line, size_t groups) {
  std::vector<uint32_t> samples;
  for (size_t g = 0; g < groups; ++g) {
    uint64_t bits = 0;
    for (int b = 4; b >= 0; --b) bits = (bits << 8) | line[5 * g + b];
    for (int s = 0; s < 4; ++s) samples.push_back(static_cast<uint32_t>((bits >> (10 * s)) & 0x3FF));
  }
  return samples;
}

void ModuleOnCard::SetUp() {
  PCIVideoFixture::SetUp();
  fHost = std::make_unique<premiere_host::PremiereHost>();
  if (fWithPlayback) fPlayback = std::make_unique<premiere_host::PlaybackHost>(*fHost);
  ASSERT_TRUE(fHost->InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
  ASSERT_TRUE(fHost->LoadModule(kModuleFile));
}

void ModuleOnCard::TearDown() {
  if (fPlayback) fPlayback->CheckFramesDisposed("the end of the test");
  fHost->UnloadModule();
  EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
  fPlayback.reset();
  fHost.reset();
  PCIVideoFixture::TearDown();
}

void ModuleOnCard::RunSettled(const std::function<void()>& work, const std::function<void(int)>& atStep) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 100000 && !done; ++i) {
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
    if (done) break;
    if (atStep) atStep(i);
    Step(2);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  worker.join();
}

void ModuleOnCard::RunOnMachineThread(std::function<void()> work) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        (*static_cast<std::function<void()>*>(parameter))();
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  for (int step = 0; step < 100000 && WaitForSingleObject(thread, 0) != WAIT_OBJECT_0; ++step) StepSettled(1);
  CloseHandle(thread);
}

}  // namespace premiere_test
