// A Quiven3 on the booted machine with the interface driver's real model
// classes, its first input carrying a 1 kHz sine: the FireWire video audio
// class opens it and captures: the blocks the driver posts reach it, its
// timing history fills, and its ring holds the sine (numpy finds its
// frequency).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Numpy.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/firewire/FireWireAudioClass.h"

namespace {

TEST(FireWireAudioEndToEnd, AQuiven3sInputReachesTheRingAtItsFrequency) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug("firewire Quiven3 product=17 unique=0x5A524E0000110001 sources=sine:1000:0.5");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr);
  auto unit = std::dynamic_pointer_cast<hardware::QuivenUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  auto service = [&] { unit->ServiceTo(platform::Clock::Now()); };
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50);
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  // A millisecond of the machine. The engine's queue is waited for only
  // while the engine streams: while the driver starts or stops it, the
  // engine may be replaced under a pointer the test holds.
  auto step = [&](bool streaming) {
    platform::Clock::AdvanceMs(1);
    service();
    machine.Buses().Settle1394();
    if (streaming)
      if (IOManagerFireWire* e = engine()) e->Queue()->WaitIdle();
    settle();
  };
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(operation, [&] { step(false); }, 5000);
  };
  // At the rate in force: a rate change resets the driver's engine, which
  // the clock steps reach into.
  auto audio = std::make_unique<FireWireAudioClass>();
  ASSERT_TRUE(whileClockMoves([&] { audio->Open(); }));
  ASSERT_NE(audio->GetClientId(), 0u);
  const uint32_t slots[6] = {0, AudioClass::kNoChannel, AudioClass::kNoChannel,
                             AudioClass::kNoChannel, AudioClass::kNoChannel, AudioClass::kNoChannel};
  audio->SetInputChannels(slots);
  ASSERT_TRUE(whileClockMoves([&] { audio->StartCapture(nullptr); }));
  const uint32_t ring = audio->GetRingSamples();
  ASSERT_GT(ring, 0u);
  // Until the engine runs and the ring has filled once.
  for (int ms = 0; ms < 5000 && audio->GetBufferCallbacks() < audio->GetHistoryLength() + 4; ++ms) step(true);
  ASSERT_GE(audio->GetBufferCallbacks(), audio->GetHistoryLength() + 4) << "the driver's blocks reach the class";
  EXPECT_EQ(audio->GetHistorySize(), audio->GetHistoryLength());

  // The ring from just after the write index on is the last ring length of
  // samples in order.
  const int32_t* samples = audio->GetInputSamples(0);
  ASSERT_NE(samples, nullptr);
  std::vector<int32_t> ordered(ring);
  const uint32_t write = audio->GetWriteIndex();
  for (uint32_t i = 0; i < ring; ++i) ordered[i] = samples[(write + 1 + i) % ring];
  std::vector<double> answer;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "x = d[0] - d[0].mean()\n"
      "s = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "k = int(s.argmax())\n"
      "p = 0.5 * (s[k - 1] - s[k + 1]) / (s[k - 1] - 2 * s[k] + s[k + 1])\n"
      "print((k + p) * " + std::to_string(audio->GetSampleRate()) + ".0 / len(x), x.std())",
      &answer, {ordered}, "firewire-audio-ring"));
  ASSERT_EQ(answer.size(), 2u);
  const double frequency = answer[0], deviation = answer[1];
  EXPECT_NEAR(frequency, 1000.0, 0.5);
  EXPECT_GT(deviation, 1e8) << "a sine at half scale, not silence";

  ASSERT_TRUE(whileClockMoves([&] { audio->StopCapture(); }));
  ASSERT_TRUE(whileClockMoves([&] { audio.reset(); }));
  zarnfw::DestroyApiSession();
}

}  // namespace
