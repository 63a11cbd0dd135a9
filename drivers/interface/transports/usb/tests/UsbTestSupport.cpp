#include "drivers/interface/transports/usb/tests/UsbTestSupport.h"

#include <atomic>
#include <thread>

#include "drivers/interface/transports/usb/USBFrameSampler.h"
#include "hardware/MachineDescription.h"
#include "platform/win32/clock.h"

namespace usb_test {

namespace {

TransportProvider* MakeUsb(ProviderKind kind, uint32_t, const DeviceContext& context) {
  return kind == ProviderKind::kUSB ? USBProvider::Make(context) : nullptr;
}

// A stall on the manual clock moves it for every thread; on the bench the
// tests step the clock themselves, so the frame sampler's stalls take no
// machine time here (a test that wants them to sets its own).
void StillStall(ULONG) {}

}  // namespace

void UsbBench::SetUp() {
  platform::Clock::SetManual(true);
  USBFrameSampler::SetStall(&StillStall);
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  hardware::MachineDescription description;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse(fLine + "\n", &description, &error)) << error;
  fSlot = fHardware.Apply(description).at(0);
  fUnit = std::dynamic_pointer_cast<hardware::FirstGenerationUsbUnit>(fHardware.Find(fSlot));
  ASSERT_NE(fUnit, nullptr);
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  fPdo = fBuses->ChildOf(fSlot);
  ASSERT_NE(fPdo, nullptr);
  fContext.deviceObject = fPdo;
  fContext.ioGuard = &fGuard;
  const ModelProduct* product = ModelFactory::FindProduct(fUnit->ProductId());
  ASSERT_NE(product, nullptr);
  fFactory = new (std::nothrow) RecordingFactory(*product);
  Driver::SetProviderMaker(&MakeUsb);
  fModel = new (std::nothrow) UsbModel(fUnit->ProductId(), fContext, fFactory);
  ASSERT_NE(fModel, nullptr);
  fProvider = dynamic_cast<USBProvider*>(fModel->GetProvider());
  ASSERT_NE(fProvider, nullptr);
  ASSERT_TRUE(fProvider->IsReady());
}

void UsbBench::TearDown() {
  if (fModel) {
    RunWithClock([&] {
      delete fModel;
      fModel = nullptr;
    });
  }
  Driver::SetProviderMaker(nullptr);
  if (fBuses) {
    Settle();
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
  }
  USBFrameSampler::SetStall(nullptr);
  platform::Clock::SetManual(false);
}

void UsbBench::Settle() {
  for (int i = 0; i < 3; ++i) {
    fBuses->SettleUsb();
    platform::wdm::SettleKernel();
  }
}

void UsbBench::Step(int ms) {
  for (int i = 0; i < ms; ++i) {
    platform::Clock::AdvanceMs(1);
    Settle();
  }
}

bool UsbBench::RunWithClock(const std::function<void()>& operation, int budgetMs) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    operation();
    done = true;
  });
  int ms = 0;
  for (; !done; ++ms) {
    // Only once the operation waits (on the clock or the bus).
    for (int wait = 0; wait < 5 && !done && platform::Clock::NextDeadline() == platform::kNever; ++wait)
      platform::Clock::WaitForBlockedThreads(platform::Clock::BlockedThreads() + 1, 1);
    Settle();
    if (done) break;
    if (platform::Clock::NextDeadline() != platform::kNever) Step(1);
  }
  worker.join();
  Settle();
  return ms <= budgetMs;
}

void UsbBench::StartProvider() {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  ASSERT_TRUE(RunWithClock([&] { status = fProvider->Start(); }));
  ASSERT_EQ(status, STATUS_SUCCESS);
}

void UsbBench::StartStreaming(StatusBlock* status, uint32_t inSlots, uint32_t outSlots, uint32_t rateCode,
                              uint32_t blocks) {
  fLayout[0] = 40;
  fLayout[1] = inSlots;
  fLayout[5] = outSlots;
  StreamStart start{};
  start.blockCount = blocks;
  start.layout = fLayout;
  start.descriptor = FindModelDescriptor(18);
  start.clockRoute = &fRoute;
  start.factory = fFactory;
  start.configWord = rateCode << 8;
  ASSERT_TRUE(RunWithClock([&] { fProvider->StartStreaming(status, start); }));
}

}  // namespace usb_test
