#include <gtest/gtest.h>

#include "drivers/wave/tests/StreamTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace wave_test;

struct CyclicPin {
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  wave::WaveCyclicStream* Stream() { return static_cast<wave::WaveCyclicStream*>(stream); }
  void Close() {
    if (stream) stream->Release();
    if (dma) dma->Release();
    if (group) group->Release();
    stream = nullptr, dma = nullptr, group = nullptr;
  }
};

NTSTATUS Open(wave::WaveCyclicMiniport* miniport, ULONG pin, bool capture, KSDATAFORMAT_WAVEFORMATEX format,
              CyclicPin* out) {
  return miniport->NewStream(&out->stream, nullptr, NonPagedPool, pin, capture ? TRUE : FALSE,
                             &format.DataFormat, &out->dma, &out->group);
}

class WaveCyclicTest : public ::testing::Test {
 protected:
  platform::testing::ScopedManualClock fClock;
  InterfaceEndpoints fEndpoints;
};

TEST_F(WaveCyclicTest, NewStreamRefusesTheBridgePinAndTheOtherDirection) {
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, nullptr);
  ASSERT_EQ(fEndpoints.init, STATUS_SUCCESS);
  CyclicPin pin;
  EXPECT_EQ(Open(render, 1, false, PcmFormat(2, 32, 8), &pin), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Open(render, 0, true, PcmFormat(2, 32, 8), &pin), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(pin.stream, nullptr);
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &pin), STATUS_SUCCESS);
  EXPECT_EQ(pin.dma->BufferSize(), 2u * 2 * 16 * 2 * 4);  // two periods
  pin.Close();
}

TEST_F(WaveCyclicTest, SetFormatHintsAndRefusesWhileRunning) {
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, nullptr);
  CyclicPin pin;
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &pin), STATUS_SUCCESS);
  KSDATAFORMAT_WAVEFORMATEX packed = PcmFormat(2, 24, 6);
  EXPECT_EQ(pin.stream->SetFormat(&packed.DataFormat), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(packed.WaveFormatEx.nBlockAlign, 8);
  KSDATAFORMAT_WAVEFORMATEX mono = PcmFormat(1, 16, 2);
  EXPECT_EQ(pin.stream->SetFormat(&mono.DataFormat), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(mono.WaveFormatEx.nChannels, 2);

  KSDATAFORMAT_WAVEFORMATEX good = PcmFormat(2, 16, 4);
  pin.stream->SetState(KSSTATE_ACQUIRE);
  pin.stream->SetState(KSSTATE_PAUSE);
  pin.stream->SetState(KSSTATE_RUN);
  EXPECT_EQ(pin.stream->SetFormat(&good.DataFormat), STATUS_UNSUCCESSFUL);
  pin.stream->SetState(KSSTATE_PAUSE);
  EXPECT_EQ(pin.stream->SetFormat(&good.DataFormat), STATUS_SUCCESS);
  pin.Close();
}

TEST_F(WaveCyclicTest, RunningStreamPlaysAPeriodAndNotifiesThePortEachParentPeriod) {
  platform::ks::PortWaveCyclic* port = nullptr;
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, &port);
  CyclicPin pin;
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &pin), STATUS_SUCCESS);
  pin.stream->SetState(KSSTATE_ACQUIRE);
  // Acquire asks for the stream's rate and listens (run, map).
  const auto selectors = fEndpoints.Parent().Selectors();
  EXPECT_NE(std::find(selectors.begin(), selectors.end(), 28u), selectors.end());
  EXPECT_EQ(selectors.back(), 10u);
  pin.stream->SetState(KSSTATE_PAUSE);
  pin.stream->SetState(KSSTATE_RUN);

  auto* host = static_cast<int32_t*>(pin.dma->SystemAddress());
  const uint32_t periodSamples = 2 * 16 * 2;
  for (uint32_t i = 0; i < 2 * periodSamples; ++i) host[i] = static_cast<int32_t>(i + 1);
  ULONG position = 99;
  std::vector<ULONG> positions;
  for (int p = 0; p < 4; ++p) {
    pin.stream->GetPosition(&position);
    positions.push_back(position);
    fEndpoints.Period();
    if (p == 1) {
      // The second period: frame 0 of sub-block 0 of the buffer's second half.
      EXPECT_EQ(fEndpoints.Block().Output(0, 0, 0), static_cast<int32_t>(periodSamples + 1));
      EXPECT_EQ(fEndpoints.Block().Output(1, 1, 15), static_cast<int32_t>(2 * periodSamples));
    }
  }
  EXPECT_EQ(positions, (std::vector<ULONG>{0, periodSamples * 4, 0, periodSamples * 4}));
  EXPECT_EQ(port->Notifications(), 4u);
  // Played periods were cleared: the next cycle is silent.
  EXPECT_EQ(fEndpoints.Block().Output(0, 0, 0), 0);
  pin.Close();
}

TEST_F(WaveCyclicTest, StreamRunWhileAnotherIsPausedWaitsThreePeriods) {
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, nullptr);
  wave::WaveCyclicMiniport* capture = fEndpoints.Cyclic(true, 0, nullptr);
  CyclicPin out, in;
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &out), STATUS_SUCCESS);
  ASSERT_EQ(Open(capture, 0, true, PcmFormat(2, 32, 8), &in), STATUS_SUCCESS);
  for (CyclicPin* p : {&out, &in}) {
    p->stream->SetState(KSSTATE_ACQUIRE);
    p->stream->SetState(KSSTATE_PAUSE);
  }
  out.stream->SetState(KSSTATE_RUN);  // the capture pin stays paused
  auto* host = static_cast<int32_t*>(out.dma->SystemAddress());
  for (int p = 1; p <= 5; ++p) {
    host[0] = 1000 + p;
    host[64] = 1000 + p;
    fEndpoints.Period();
    const int32_t expected = p < 4 ? 0 : 1000 + p;
    EXPECT_EQ(fEndpoints.Block().Output(0, 0, 0), expected) << "period " << p;
  }
  out.Close();
  in.Close();
}

TEST_F(WaveCyclicTest, StreamsPausedTogetherAndRunInTurnMoveTheSamePeriod) {
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, nullptr);
  wave::WaveCyclicMiniport* capture = fEndpoints.Cyclic(true, 0, nullptr);
  CyclicPin out, in;
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &out), STATUS_SUCCESS);
  ASSERT_EQ(Open(capture, 0, true, PcmFormat(2, 32, 8), &in), STATUS_SUCCESS);
  for (CyclicPin* p : {&out, &in}) {
    p->stream->SetState(KSSTATE_ACQUIRE);
    p->stream->SetState(KSSTATE_PAUSE);
  }
  out.stream->SetState(KSSTATE_RUN);
  auto* played = static_cast<int32_t*>(out.dma->SystemAddress());
  auto* recorded = static_cast<int32_t*>(in.dma->SystemAddress());
  played[0] = 7;
  fEndpoints.inputValue = 9;
  fEndpoints.Period();  // the capture pin is still paused: the render pin waits
  EXPECT_EQ(fEndpoints.Block().Output(0, 0, 0), 0);
  in.stream->SetState(KSSTATE_RUN);
  fEndpoints.Period();
  // Both moved data in this period: render its first half, capture its first half.
  EXPECT_EQ(fEndpoints.Block().Output(0, 0, 0), 7);
  EXPECT_EQ(recorded[0], 9);
  out.Close();
  in.Close();
}

TEST_F(WaveCyclicTest, MiniportLeavingD0ReleasesTheKeepAliveRunAtOnce) {
  wave::WaveCyclicMiniport* render = fEndpoints.Cyclic(false, 0, nullptr);
  CyclicPin pin;
  ASSERT_EQ(Open(render, 0, false, PcmFormat(2, 32, 8), &pin), STATUS_SUCCESS);
  pin.stream->SetState(KSSTATE_ACQUIRE);
  pin.Close();
  auto count9 = [&] {
    const auto s = fEndpoints.Parent().Selectors();
    return std::count(s.begin(), s.end(), 9u);
  };
  EXPECT_EQ(count9(), 0);  // held for 20 s
  POWER_STATE d3;
  d3.DeviceState = PowerDeviceD3;
  PVOID power = nullptr;
  ASSERT_EQ(static_cast<IMiniportWaveCyclic*>(render)->QueryInterface(IID_IPowerNotify, &power), STATUS_SUCCESS);
  static_cast<IPowerNotify*>(power)->PowerChangeNotify(d3);
  static_cast<IPowerNotify*>(power)->Release();
  EXPECT_EQ(count9(), 1);
  EXPECT_TRUE(render->PoweredDown());
}

}  // namespace
