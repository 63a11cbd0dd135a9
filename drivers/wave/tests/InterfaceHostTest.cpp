// The wave streams on the interface driver's own host: a test unit whose
// inputs carry its outputs one period later, periods from the host's
// buffer period.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/tests/StreamTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace wave_test;
using interface_testing::TestAudioUnit;

struct Pin {
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  void Close() {
    for (IUnknown* p : std::initializer_list<IUnknown*>{stream, dma, group})
      if (p) p->Release();
  }
};

wave::WaveCyclicMiniport* Miniport(bool capture) {
  auto* m = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Interface);
  m->NonDelegatingAddRef();
  m->SetCapture(capture);
  m->SetChannels(0, 2);
  wave::NameString *sub = nullptr, *friendly = nullptr;
  m->GetNameObjects(&sub, &friendly, 0);
  friendly->Set(capture ? u"In 1-2" : u"Out 1-2");
  EXPECT_EQ(static_cast<IMiniportWaveCyclic*>(m)->Init(nullptr, nullptr, nullptr), STATUS_SUCCESS);
  return m;
}

class InterfaceHostTest : public ::testing::Test {
 protected:
  InterfaceHostTest() {
    TestAudioUnit::Options options;
    options.inputs = 2;
    options.outputs = 2;
    options.loopback = true;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
  }
  ~InterfaceHostTest() override {
    ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  }
  DriverHoster& Host() {
    StatusBlock status{};
    return *DriverHoster::Instance(&status);
  }
  // A unit arrives and the host settles (preferences, connection).
  TestAudioUnit* Arrive() {
    static char model;
    Host().AddDevice(reinterpret_cast<Driver*>(&model), 0x1234, 12);
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) return nullptr;
      platform::wdm::SettleKernel();
      std::this_thread::yield();
    }
    return TestAudioUnit::Live()[0];
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
};

TEST_F(InterfaceHostTest, PlaybackComesBackOnTheCapturePinOnePeriodLater) {
  TestAudioUnit* unit = Arrive();
  ASSERT_NE(unit, nullptr);
  wave::WaveCyclicMiniport* render = Miniport(false);
  wave::WaveCyclicMiniport* capture = Miniport(true);
  Pin out, in;
  KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 32, 8);
  ASSERT_EQ(render->NewStream(&out.stream, nullptr, NonPagedPool, 0, FALSE, &format.DataFormat, &out.dma, &out.group),
            STATUS_SUCCESS);
  ASSERT_EQ(capture->NewStream(&in.stream, nullptr, NonPagedPool, 0, TRUE, &format.DataFormat, &in.dma, &in.group),
            STATUS_SUCCESS);
  for (Pin* p : {&out, &in}) {
    p->stream->SetState(KSSTATE_ACQUIRE);
    p->stream->SetState(KSSTATE_PAUSE);
  }
  for (Pin* p : {&out, &in}) p->stream->SetState(KSSTATE_RUN);
  EXPECT_TRUE(Host().AudioRunning());
  EXPECT_TRUE(unit->IsStreaming());

  auto* played = static_cast<int32_t*>(out.dma->SystemAddress());
  auto* recorded = static_cast<int32_t*>(in.dma->SystemAddress());
  const uint32_t periodSamples = out.dma->BufferSize() / 4 / 2;
  ASSERT_GT(periodSamples, 0u);
  auto sample = [](int period, uint32_t i) { return static_cast<int32_t>((period << 20) + i * 256 + 1); };
  for (int p = 0; p < 6; ++p) {
    int32_t* next = played + (p % 2) * periodSamples;
    for (uint32_t i = 0; i < periodSamples; ++i) next[i] = sample(p, i);
    Host().OnStreamTick(1, static_cast<uint32_t>(100 * (p + 1)));
    if (p == 0) continue;
    const int32_t* got = recorded + (p % 2) * periodSamples;
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < periodSamples; ++i) mismatches += got[i] != sample(p - 1, i) ? 1 : 0;
    EXPECT_EQ(mismatches, 0u) << "period " << p;
  }
  out.Close();
  in.Close();
  static_cast<IMiniportWaveCyclic*>(render)->Release();
  static_cast<IMiniportWaveCyclic*>(capture)->Release();
}

}  // namespace
