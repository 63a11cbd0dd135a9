// The interface wave driver on the software bus's wave child, as the
// interface driver's client adds it ("ZarnFWAudio64\zfwawave64" instance
// 0): the device instance its registry entries name, the child marked
// busy while a program streams, and the bus detaching the busy child when
// its owner removes it and reattaching it when the owner adds it again,
// after which the stream goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/testing/TestBusClient.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"
#include "platform/winmm/wave.h"

namespace {

using wave_test::kDeviceClasses;
using wave_test::kRenderClass;
using wave_test::RegistryText;
using interface_testing::TestAudioUnit;
constexpr const char16_t* kService = u"ZFWAWave64";

class WaveBusChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bustest::ResetTestClient();
    bustest::SetInitialChildren({{"ZarnFWAudio64\\zfwawave64", 0}});
    TestAudioUnit::Options options;
    options.inputs = options.outputs = 4;
    options.inputGroups = options.outputGroups = {{4, u"Analog"}};
    options.loopback = true;
    options.periodRate = 48000;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    wave_test::SetWaveFlags(2);
    ASSERT_TRUE(wave_test::AddConnectedInterface(0x5A524E0012345678ull));

    platform::wdm::Machine& m = fMachine->Machine();
    m.RegisterDriver(kService, &wave::ZFWAWaveDriverEntry);
    m.RegisterDriver(bustest::kTestClientService, &bustest::TestClientDriverEntry);
    ASSERT_EQ(AddSoftwareBus(m, &fBusPdo), STATUS_SUCCESS);
    Settle();
    ASSERT_EQ(m.LoadDriver(bustest::kTestClientService), STATUS_SUCCESS);
    AdvanceMs(2000);
    ASSERT_EQ(bustest::ClientState().ids.size(), 1u);
    fChildId = bustest::ClientState().ids[0];
    ASSERT_NE(wave::CurrentAudioBoss(), nullptr);
    // The interface runs at 48 kHz.
    ASSERT_TRUE(wave_test::HoldInterfaceRate(48000));
    Settle();
  }
  void TearDown() override {
    if (fMachine) {
      fMachine->Machine().UnloadDriver(bustest::kTestClientService);
      Settle();
      if (fBusPdo) fMachine->Machine().RemoveDevice(fBusPdo);
    }
    wave_test::ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    bustest::ResetTestClient();
  }
  // The kernel's due work, then the bus's worker back at its timer (it
  // runs on its own thread: waited for, bounded in real time).
  static void Settle() {
    for (int round = 0; round < 4; ++round) {
      platform::wdm::SettleKernel();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    platform::wdm::SettleKernel();
  }
  static void AdvanceMs(long long ms) {
    platform::wdm::AdvanceAndSettle(ms * platform::kTicksPerMillisecond);
    Settle();
  }
  // Periods of 512 frames on the machine clock, one at a time.
  static void Periods(int count) {
    for (int p = 0; p < count; ++p) platform::wdm::AdvanceAndSettle(512 * platform::kTicksPerSecond / 48000 + 1);
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  PDEVICE_OBJECT fBusPdo = nullptr;
  ULONG fChildId = 0;
};

TEST_F(WaveBusChildTest, EntriesNameTheBusChildsInstance) {
  const std::u16string instance =
      RegistryText(platform::wdm::Machine::ServiceKeyPath(kService) + u"\\Enum", u"0");
  EXPECT_EQ(instance, u"ZarnFWAudio64\\zfwawave64\\0000");
  const std::u16string key = kDeviceClasses + kRenderClass + u"\\##?#ZarnFWAudio64#zfwawave64#0000#" + kRenderClass;
  EXPECT_EQ(RegistryText(key, u"DeviceInstance"), u"ZarnFWAudio64\\zfwawave64\\0000");
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
}

TEST_F(WaveBusChildTest, ABusyChildIsDetachedAndReattachedAndItsStreamGoesOn) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 48000;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 48000 * 4;
  // A recording: its served periods are the bytes the pin delivered.
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<int16_t> recording(2 * 512 * 40);
  std::vector<WAVEHDR> headers(40);
  for (size_t n = 0; n < headers.size(); ++n) {
    headers[n].lpData = reinterpret_cast<LPSTR>(recording.data() + n * 2 * 512);
    headers[n].dwBufferLength = 512 * 4;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  Periods(4);
  ASSERT_TRUE(platform::winmm::WaveWaitServed(in, 3, 5000));
  wave::WaveSession* session = wave::WaveSession::Current(wave::WaveParent::Interface);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->BuffersMapped());

  // The owner removes the child while the recording runs: the bus keeps it
  // (busy) and detaches the driver from its parent.
  const std::vector<PDEVICE_OBJECT> before = fMachine->Machine().Children(fBusPdo);
  ASSERT_EQ(before.size(), 1u);
  bustest::RemoveChild(fChildId);
  Settle();
  EXPECT_FALSE(session->Started());
  EXPECT_FALSE(ZFWAKernelEnabled());
  EXPECT_EQ(fMachine->Machine().Children(fBusPdo), before);
  EXPECT_NE(wave::CurrentAudioBoss(), nullptr);

  // Added again with the same counts: at the bus's next pass it is
  // reattached in place and started again (no periods while detached),
  // and the recording goes on.
  EXPECT_EQ(bustest::AddChild("ZarnFWAudio64\\zfwawave64", 0), fChildId);
  AdvanceMs(2000);
  EXPECT_TRUE(session->Started());
  EXPECT_TRUE(ZFWAKernelEnabled());
  EXPECT_EQ(fMachine->Machine().Children(fBusPdo), before);
  Periods(20);
  EXPECT_TRUE(platform::winmm::WaveWaitServed(in, 3 + 8, 5000));
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(WaveBusChildTest, AnIdleChildRemovedByItsOwnerGoesWithItsEndpoints) {
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  bustest::RemoveChild(fChildId);
  AdvanceMs(2000);
  EXPECT_TRUE(fMachine->Machine().Children(fBusPdo).empty());
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(wave::CurrentAudioBoss(), nullptr);
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Interface), nullptr);
}

}  // namespace
