// The first-generation USB units whose frames carry their on-board mixer's
// reports at byte 6 (the Lorvak, the Sollen4 and the Sollen8 USB), booted
// with the interface driver and its real model classes and streaming at
// 48 kHz while a client listens to the mixer. The unit's frames carry, at
// bytes 6-7, either a mix-fader report or a byte 6 of 7 or less, which is
// no report; byte 8 keeps a copy of byte 6 for the test.
//
// A report reaches the model's parser from byte 6: the fader it carries is
// in the mixer state the client reads. The Lorvak family's parser clears
// the kind byte of each report it is handed, in the host's input ring, so
// there a frame handed over shows byte 6 cleared: frames whose byte 6 was
// 7 or less keep theirs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/usb/IOManagerUSB.h"
#include "drivers/interface/transports/usb/USBProvider.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct PacketCase {
  const char* line;
  uint32_t modelCode;
  bool clearsKind;  // the parser clears the kind byte of a report it takes
};

// A mix-fader report (kind 5) with the fader's high byte.
constexpr uint8_t kFaderReport = 5 << 3;
constexpr uint8_t kFader = 0x40;

class UsbDevicePackets : public ::testing::TestWithParam<PacketCase> {};

TEST_P(UsbDevicePackets, OnlyFramesWhoseByte6IsAbove7ReachTheModelFromByte6) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug(std::string(GetParam().line) + " sources=counter");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  EXPECT_EQ(fd->Model()->GetModelDescriptorId(), GetParam().modelCode);
  auto unit = std::static_pointer_cast<hardware::FirstGenerationUsbUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  // Every fourth frame has byte 6 at 1..7 (no report), the others a fader
  // report; byte 6 of 0 is left out, as a cleared byte would not show.
  unit->SetFrameHooks({[](uint64_t k, const int32_t*, uint32_t, uint8_t* frame, uint32_t bytes) {
                         if (bytes < 12) return;
                         frame[6] = k % 4 == 0 ? static_cast<uint8_t>(1 + (k / 4) % 7) : kFaderReport;
                         frame[7] = kFader;
                         frame[8] = frame[6];
                       },
                       nullptr});
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          machine.Buses().SettleUsb();
          settle();
        },
        5000);
  };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      machine.Buses().SettleUsb();
      platform::wdm::SettleKernel();
    }
  };
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  uint64_t id = 0;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::GetDeviceIdAtIndex(&status, &id, sizeof id, 0); }));
  ASSERT_NE(id, 0u);
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] { return dynamic_cast<IOManagerUSB*>(fd->Model()->GetProvider()->GetEngine()); };
  ASSERT_NE(engine(), nullptr) << "the USB engine runs";
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked()) << "the unit's frames meet the driver's layout";
  EXPECT_EQ(unit->NominalRate(), 48000u);
  ASSERT_EQ(engine()->Input()->DeviceDataOffset(), 6u);

  // The model is handed the reports while a client listens to the mixer.
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetMixerNotify(&status, client, 1); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  MixerImage image{};
  bool arrived = false;
  for (int i = 0; i < 200 && !arrived; ++i) {
    step(5);
    StatusBlock s{};
    ASSERT_TRUE(whileClockMoves([&] { zarnfw::GetMixerState(&s, id, &image); }));
    arrived = image.mixes[0].fader == kFader << 8;
  }
  EXPECT_TRUE(arrived) << "the fader report reached the mixer state; it reads " << image.mixes[0].fader;

  if (GetParam().clearsKind) {
    // The clock stands still here: the ring holds the frames of the last
    // periods, the ones the model was handed among them.
    auto* provider = dynamic_cast<USBProvider*>(fd->Model()->GetProvider());
    ASSERT_NE(provider, nullptr);
    const uint8_t* ring = provider->InputBuffer();
    ASSERT_NE(ring, nullptr);
    const uint32_t frameBytes = USBProvider::FrameBytes(unit->GetProfile().inSlots);
    ASSERT_EQ(engine()->Input()->PacketBytes(), unit->FramesPerPacket() * frameBytes) << "packets lie end to end";
    uint64_t noReports = 0, handed = 0, touched = 0;
    for (uint32_t at = 0; at + frameBytes <= USBProvider::kStreamBufferBytes; at += frameBytes) {
      const uint8_t* frame = ring + at;
      if (frame[8] >= 1 && frame[8] <= 7) {
        ++noReports;
        if (frame[6] != frame[8]) ++touched;
      } else if (frame[8] == kFaderReport && frame[7] == kFader && frame[6] == 0) {
        ++handed;
      }
    }
    EXPECT_GT(noReports, 1000u) << "the ring holds the unit's frames";
    EXPECT_GT(handed, 0u) << "the reports the model took have their kind cleared";
    EXPECT_EQ(touched, 0u) << "a frame whose byte 6 is 7 or less is never handed to the model";
  }

  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::SetMixerNotify(&stop, client, 0);
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
}

// Each case boots its own machine on its own registry.
INSTANTIATE_TEST_SUITE_P(Units, UsbDevicePackets,
                         ::testing::Values(PacketCase{"usb Lorvak product=51 release=51", 6, true},
                                           PacketCase{"usb Sollen4 product=69 release=69", 21, true},
                                           PacketCase{"usb Sollen8USB product=87 release=87", 9, false}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.modelCode); });

}  // namespace
