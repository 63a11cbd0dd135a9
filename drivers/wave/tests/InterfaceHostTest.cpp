// The wave streams on the interface driver's own host: a test unit whose
// inputs carry its outputs one period later, periods from the host's
// buffer period.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/ParentCalls.h"
#include "platform/ks/AudioEngine.h"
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

wave::WaveCyclicMiniport* Miniport(bool capture, uint32_t first = 0) {
  auto* m = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Interface);
  m->NonDelegatingAddRef();
  m->SetCapture(capture);
  m->SetChannels(first, 2);
  wave::NameString *sub = nullptr, *friendly = nullptr;
  m->GetNameObjects(&sub, &friendly, first);
  friendly->Set(capture ? u"In" : u"Out");
  EXPECT_EQ(static_cast<IMiniportWaveCyclic*>(m)->Init(nullptr, nullptr, nullptr), STATUS_SUCCESS);
  return m;
}

wave::WaveRTMiniport* RTMiniport(bool capture, uint32_t first) {
  auto* m = new (NonPagedPool, kTestTag) wave::WaveRTMiniport(nullptr, wave::WaveParent::Interface);
  m->NonDelegatingAddRef();
  m->SetCapture(capture);
  m->SetChannels(first, 2);
  wave::NameString *sub = nullptr, *friendly = nullptr;
  m->GetNameObjects(&sub, &friendly, first);
  friendly->Set(capture ? u"RT In" : u"RT Out");
  EXPECT_EQ(static_cast<IMiniportWaveRT*>(m)->Init(nullptr, nullptr, nullptr), STATUS_SUCCESS);
  return m;
}

class InterfaceHostTest : public ::testing::Test {
 protected:
  explicit InterfaceHostTest(uint32_t channels = 2, uint32_t periodRate = 0) {
    TestAudioUnit::Options options;
    options.inputs = channels;
    options.outputs = channels;
    options.loopback = true;
    options.periodRate = periodRate;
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

class InterfaceHostClockTest : public InterfaceHostTest {
 protected:
  InterfaceHostClockTest() : InterfaceHostTest(4, 48000) {}
};

// One second of a 1 kHz sine (32-bit, 48000 Hz) played through a WaveCyclic
// pin on outputs 1-2 and through a WaveRT pin on outputs 3-4, recorded back
// through a WaveRT capture pin on inputs 1-2 and a WaveCyclic capture pin
// on inputs 3-4, with the unit's periods on the machine clock. The program's
// side (what the audio engine would do) fills each pin's next period
// before the period ends and keeps each period it recorded.
TEST_F(InterfaceHostClockTest, OneSecondOfSineComesBackSampleForSample) {
  ASSERT_NE(Arrive(), nullptr);
  wave::WaveCyclicMiniport* cyclicOut = Miniport(false, 0);
  wave::WaveCyclicMiniport* cyclicIn = Miniport(true, 2);
  wave::WaveRTMiniport* rtOut = RTMiniport(false, 2);
  wave::WaveRTMiniport* rtIn = RTMiniport(true, 0);
  auto* pages = new (NonPagedPool, kTestTag) platform::ks::PortWaveRTStream();
  pages->AddRef();

  KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 32, 8);
  Pin out, in;
  ASSERT_EQ(cyclicOut->NewStream(&out.stream, nullptr, NonPagedPool, 0, FALSE, &format.DataFormat, &out.dma,
                                 &out.group),
            STATUS_SUCCESS);
  ASSERT_EQ(cyclicIn->NewStream(&in.stream, nullptr, NonPagedPool, 0, TRUE, &format.DataFormat, &in.dma, &in.group),
            STATUS_SUCCESS);
  PMINIPORTWAVERTSTREAM rtPlay = nullptr, rtRecord = nullptr;
  ASSERT_EQ(rtOut->NewStream(&rtPlay, pages, 0, FALSE, &format.DataFormat), STATUS_SUCCESS);
  ASSERT_EQ(rtIn->NewStream(&rtRecord, pages, 0, TRUE, &format.DataFormat), STATUS_SUCCESS);
  const uint32_t periodFrames = 32 * 16;
  const uint32_t periodBytes = periodFrames * 8;
  PMDL mdl;
  ULONG size, offset;
  MEMORY_CACHING_TYPE cache;
  for (PMINIPORTWAVERTSTREAM s : {rtPlay, rtRecord}) {
    ASSERT_EQ(s->AllocateAudioBuffer(2 * periodBytes, &mdl, &size, &offset, &cache), STATUS_SUCCESS);
    ASSERT_EQ(size, 2 * periodBytes);
  }
  auto rtHost = [](PMINIPORTWAVERTSTREAM s) {
    return reinterpret_cast<int32_t*>(static_cast<wave::WaveRTStream*>(s)->Buffer()->Host());
  };
  for (IMiniportWaveCyclicStream* s : {out.stream, in.stream}) {
    s->SetState(KSSTATE_ACQUIRE);
    s->SetState(KSSTATE_PAUSE);
  }
  for (PMINIPORTWAVERTSTREAM s : {rtPlay, rtRecord}) {
    s->SetState(KSSTATE_ACQUIRE);
    s->SetState(KSSTATE_PAUSE);
  }
  out.stream->SetState(KSSTATE_RUN);
  in.stream->SetState(KSSTATE_RUN);
  rtPlay->SetState(KSSTATE_RUN);
  rtRecord->SetState(KSSTATE_RUN);

  const uint32_t frames = 48000;
  std::vector<int32_t> sine(frames);
  for (uint32_t i = 0; i < frames; ++i)
    sine[i] = static_cast<int32_t>(std::lround(std::sin(2 * M_PI * 1000.0 * i / 48000.0) * 0x3FFFFF00));
  const uint32_t periods = (frames + periodFrames - 1) / periodFrames + 1;
  std::vector<int32_t> viaCyclic, viaRT;  // left channels as recorded
  auto* cyclicPlay = static_cast<int32_t*>(out.dma->SystemAddress());
  auto* cyclicRecord = static_cast<int32_t*>(in.dma->SystemAddress());
  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  for (uint32_t p = 0; p < periods; ++p) {
    const uint32_t half = (p % 2) * periodFrames * 2;
    for (uint32_t f = 0; f < periodFrames; ++f) {
      const uint32_t i = p * periodFrames + f;
      const int32_t v = i < frames ? sine[i] : 0;
      cyclicPlay[half + 2 * f] = cyclicPlay[half + 2 * f + 1] = v;
      rtHost(rtPlay)[half + 2 * f] = rtHost(rtPlay)[half + 2 * f + 1] = v;
    }
    platform::wdm::AdvanceAndSettle(step);
    for (uint32_t f = 0; f < periodFrames; ++f) {
      viaRT.push_back(rtHost(rtRecord)[half + 2 * f]);
      viaCyclic.push_back(cyclicRecord[half + 2 * f]);
      EXPECT_EQ(rtHost(rtRecord)[half + 2 * f + 1], rtHost(rtRecord)[half + 2 * f]);
    }
  }
  // The loopback delay is one period: the first recorded period is silent.
  for (const std::vector<int32_t>* recording : {&viaCyclic, &viaRT}) {
    ASSERT_EQ(recording->size(), static_cast<size_t>(periods) * periodFrames);
    uint32_t mismatches = 0;
    for (uint32_t f = 0; f < periodFrames; ++f) mismatches += (*recording)[f] != 0 ? 1 : 0;
    for (uint32_t i = 0; i < frames; ++i) mismatches += (*recording)[i + periodFrames] != sine[i] ? 1 : 0;
    EXPECT_EQ(mismatches, 0u);
  }
  EXPECT_EQ(static_cast<wave::WaveRTStream*>(rtRecord)->PositionRegister(),
            static_cast<uint64_t>(periods) * periodBytes);

  out.Close();
  in.Close();
  rtPlay->Release();
  rtRecord->Release();
  pages->Release();
  static_cast<IMiniportWaveCyclic*>(cyclicOut)->Release();
  static_cast<IMiniportWaveCyclic*>(cyclicIn)->Release();
  static_cast<IMiniportWaveRT*>(rtOut)->Release();
  static_cast<IMiniportWaveRT*>(rtIn)->Release();
}

// The audio engine's stand-in streams a cyclic render pin and a cyclic
// capture pin for a program: a ramp played comes back one period later.
TEST_F(InterfaceHostClockTest, EngineStandInStreamsCyclicPinsForAProgram) {
  ASSERT_NE(Arrive(), nullptr);
  // Each miniport on a port of the port class, whose Notify serves the
  // pin's service group.
  wave::WaveCyclicMiniport* miniports[2];
  platform::ks::PortWaveCyclic* ports[2];
  for (int i = 0; i < 2; ++i) {
    miniports[i] = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Interface);
    miniports[i]->NonDelegatingAddRef();
    miniports[i]->SetCapture(i == 1);
    miniports[i]->SetChannels(0, 2);
    PPORT port = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
    ports[i] = static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port));
    ASSERT_EQ(port->Init(nullptr, nullptr, static_cast<IMiniportWaveCyclic*>(miniports[i]), nullptr, nullptr),
              STATUS_SUCCESS);
    static_cast<IMiniportWaveCyclic*>(miniports[i])->Release();
  }
  KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 32, 8);
  Pin out, in;
  ASSERT_EQ(miniports[0]->NewStream(&out.stream, nullptr, NonPagedPool, 0, FALSE, &format.DataFormat, &out.dma,
                                    &out.group),
            STATUS_SUCCESS);
  ASSERT_EQ(miniports[1]->NewStream(&in.stream, nullptr, NonPagedPool, 0, TRUE, &format.DataFormat, &in.dma,
                                    &in.group),
            STATUS_SUCCESS);
  int32_t next = 1;
  std::vector<int32_t> recorded;
  auto* player = new (NonPagedPool, kTestTag) platform::ks::CyclicPinEngine(
      out.stream, out.dma, false, [&next](uint8_t* data, uint32_t count) {
        auto* words = reinterpret_cast<int32_t*>(data);
        for (uint32_t i = 0; i < count / 4; i += 2) words[i] = words[i + 1] = next++;
      });
  auto* recorder = new (NonPagedPool, kTestTag) platform::ks::CyclicPinEngine(
      in.stream, in.dma, true, [&recorded](uint8_t* data, uint32_t count) {
        auto* words = reinterpret_cast<int32_t*>(data);
        for (uint32_t i = 0; i < count / 4; i += 2) recorded.push_back(words[i]);
      });
  player->AddRef();
  recorder->AddRef();
  ASSERT_EQ(player->Attach(out.group), STATUS_SUCCESS);
  ASSERT_EQ(recorder->Attach(in.group), STATUS_SUCCESS);
  for (Pin* p : {&out, &in}) {
    p->stream->SetState(KSSTATE_ACQUIRE);
    p->stream->SetState(KSSTATE_PAUSE);
  }
  player->Prime();
  out.stream->SetState(KSSTATE_RUN);
  in.stream->SetState(KSSTATE_RUN);
  const uint32_t periodFrames = 512;
  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  for (int p = 0; p < 10; ++p) platform::wdm::AdvanceAndSettle(step);
  player->Detach();
  recorder->Detach();
  ASSERT_EQ(recorded.size(), 10u * periodFrames);
  uint32_t mismatches = 0;
  for (uint32_t f = 0; f < periodFrames; ++f) mismatches += recorded[f] != 0 ? 1 : 0;
  for (uint32_t i = 0; i < 9 * periodFrames; ++i) mismatches += recorded[i + periodFrames] != static_cast<int32_t>(i + 1);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(player->Halves(), 10u);
  player->Release();
  recorder->Release();
  out.Close();
  in.Close();
  for (platform::ks::PortWaveCyclic* port : ports) {
    EXPECT_EQ(port->Notifications(), 10u);
    port->Disconnect();
    port->Release();
  }
}

// The same for WaveRT pins: the engine's threads wake on the pins' events
// and serve the period each conversion left.
TEST_F(InterfaceHostClockTest, EngineStandInStreamsRTPinsForAProgram) {
  ASSERT_NE(Arrive(), nullptr);
  wave::WaveRTMiniport* render = RTMiniport(false, 0);
  wave::WaveRTMiniport* capture = RTMiniport(true, 0);
  auto* pages = new (NonPagedPool, kTestTag) platform::ks::PortWaveRTStream();
  pages->AddRef();
  KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 32, 8);
  PMINIPORTWAVERTSTREAM streams[2] = {};
  ASSERT_EQ(render->NewStream(&streams[0], pages, 0, FALSE, &format.DataFormat), STATUS_SUCCESS);
  ASSERT_EQ(capture->NewStream(&streams[1], pages, 0, TRUE, &format.DataFormat), STATUS_SUCCESS);
  const uint32_t periodFrames = 512, periodBytes = periodFrames * 8;
  uint8_t* buffers[2] = {};
  for (int i = 0; i < 2; ++i) {
    auto* s = static_cast<wave::WaveRTStream*>(streams[i]);
    PMDL mdl;
    ULONG size, offset;
    MEMORY_CACHING_TYPE cache;
    ASSERT_EQ(s->AllocateBufferWithNotification(2, 2 * periodBytes, &mdl, &size, &offset, &cache), STATUS_SUCCESS);
    buffers[i] = static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, 0));
    ASSERT_NE(buffers[i], nullptr);
    s->SetState(KSSTATE_ACQUIRE);
    s->SetState(KSSTATE_PAUSE);
  }
  int32_t next = 1;
  std::vector<int32_t> recorded;
  platform::ks::RTPinEngine player(static_cast<wave::WaveRTStream*>(streams[0]), buffers[0], 2 * periodBytes,
                                   periodBytes, false, [&next](uint8_t* data, uint32_t count) {
                                     auto* words = reinterpret_cast<int32_t*>(data);
                                     for (uint32_t i = 0; i < count / 4; i += 2) words[i] = words[i + 1] = next++;
                                   });
  platform::ks::RTPinEngine recorder(static_cast<wave::WaveRTStream*>(streams[1]), buffers[1], 2 * periodBytes,
                                     periodBytes, true, [&recorded](uint8_t* data, uint32_t count) {
                                       auto* words = reinterpret_cast<int32_t*>(data);
                                       for (uint32_t i = 0; i < count / 4; i += 2) recorded.push_back(words[i]);
                                     });
  ASSERT_EQ(player.Start(), STATUS_SUCCESS);
  ASSERT_EQ(recorder.Start(), STATUS_SUCCESS);
  for (PMINIPORTWAVERTSTREAM s : streams) s->SetState(KSSTATE_RUN);
  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  for (uint64_t p = 1; p <= 10; ++p) {
    platform::wdm::AdvanceAndSettle(step);
    // The engine's threads run on their own; each serves its period before
    // the next one ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((player.Served() < p || recorder.Served() < p) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    ASSERT_EQ(player.Served(), p);
  }
  player.Stop();
  recorder.Stop();
  ASSERT_EQ(recorded.size(), 10u * periodFrames);
  uint32_t mismatches = 0;
  for (uint32_t f = 0; f < periodFrames; ++f) mismatches += recorded[f] != 0 ? 1 : 0;
  for (uint32_t i = 0; i < 9 * periodFrames; ++i) mismatches += recorded[i + periodFrames] != static_cast<int32_t>(i + 1);
  EXPECT_EQ(mismatches, 0u);
  for (PMINIPORTWAVERTSTREAM s : streams) s->Release();
  pages->Release();
  static_cast<IMiniportWaveRT*>(render)->Release();
  static_cast<IMiniportWaveRT*>(capture)->Release();
}

class InterfaceHostGroupsTest : public InterfaceHostTest {
 protected:
  InterfaceHostGroupsTest() : InterfaceHostTest(4) {
    TestAudioUnit::sNextOptions.inputGroups = {{2, u"Analog"}, {2, u"ADAT"}};
    TestAudioUnit::sNextOptions.outputGroups = {{4, u"Main"}};
  }
};

// The channel groups a wave adapter discovers: the kind of a group's first
// channel is its size, 0 inside a group; names carry the group's name.
TEST_F(InterfaceHostGroupsTest, ChannelKindsAndNamesDescribeTheGroups) {
  ASSERT_NE(Arrive(), nullptr);
  StatusBlock status{};
  auto kinds = [&](uint32_t codeOp, uint32_t kindOp) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 4; ++i)
      out.push_back(wave::CallParent(&ZFWAKernelDispatch, &status, kindOp,
                                     wave::CallParent(&ZFWAKernelDispatch, &status, codeOp, i)));
    return out;
  };
  EXPECT_EQ(kinds(48, 51), (std::vector<uint32_t>{2, 0, 2, 0}));
  EXPECT_EQ(kinds(54, 57), (std::vector<uint32_t>{4, 0, 0, 0}));
  EXPECT_EQ(status.code, 0u);

#pragma pack(push, 1)
  struct NameBlock {
    uint64_t status;
    uint32_t code;
    uint64_t address;
    uint32_t capacity;
  };
#pragma pack(pop)
  char16_t name[63] = {};
  NameBlock block{reinterpret_cast<uint64_t>(&status), wave::CallParent(&ZFWAKernelDispatch, &status, 48, 3),
                  reinterpret_cast<uint64_t>(name), 63};
  ZFWAKernelDispatch(50, &block, sizeof(block));
  EXPECT_EQ(std::u16string(name).substr(0, 6), u"ADAT 2");
}

}  // namespace
