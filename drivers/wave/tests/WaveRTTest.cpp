#include <gtest/gtest.h>

#include "drivers/wave/tests/StreamTestSupport.h"
#include "platform/bus/pci.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/ke.h"

namespace {

using namespace wave_test;

// Three sub-blocks: a period of 48 frames is one millisecond at 48000 Hz.
constexpr uint32_t kSubBlocks = 3;
constexpr uint32_t kPeriodBytes = kSubBlocks * 16 * 2 * 4;

class WaveRTTest : public ::testing::Test {
 protected:
  WaveRTTest() : fEndpoints(kSubBlocks) {
    fPortStream = new (NonPagedPool, kTestTag) platform::ks::PortWaveRTStream();
    fPortStream->AddRef();
    KeInitializeEvent(&fEvent, NotificationEvent, FALSE);
  }
  ~WaveRTTest() override { fPortStream->Release(); }

  wave::WaveRTStream* Open(bool capture, ULONG notifications, ULONG requested, ULONG* actual = nullptr) {
    wave::WaveRTMiniport* miniport = fEndpoints.RT(capture, 0);
    EXPECT_EQ(fEndpoints.init, STATUS_SUCCESS);
    KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 32, 8);
    PMINIPORTWAVERTSTREAM stream = nullptr;
    EXPECT_EQ(miniport->NewStream(&stream, fPortStream, 0, capture, &format.DataFormat), STATUS_SUCCESS);
    auto* rt = static_cast<wave::WaveRTStream*>(stream);
    PMDL mdl = nullptr;
    ULONG size = 0, offset = 9;
    MEMORY_CACHING_TYPE cache = MmNonCached;
    EXPECT_EQ(rt->AllocateBufferWithNotification(notifications, requested, &mdl, &size, &offset, &cache),
              STATUS_SUCCESS);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(cache, MmCached);
    if (actual) *actual = size;
    fStreams.push_back(stream);
    return rt;
  }
  void Run(wave::WaveRTStream* stream) {
    stream->SetState(KSSTATE_ACQUIRE);
    stream->SetState(KSSTATE_PAUSE);
    stream->SetState(KSSTATE_RUN);
  }
  bool Signalled() {
    const bool set = KeReadStateEvent(&fEvent) != 0;
    KeClearEvent(&fEvent);
    return set;
  }
  void TearDown() override {
    for (PMINIPORTWAVERTSTREAM s : fStreams) s->Release();
  }

  platform::testing::ScopedManualClock fClock;
  InterfaceEndpoints fEndpoints;
  platform::ks::PortWaveRTStream* fPortStream;
  KEVENT fEvent;
  std::vector<PMINIPORTWAVERTSTREAM> fStreams;
};

TEST_F(WaveRTTest, OneByteRequestGetsOnePeriodAndTheRegisterNeedsAnEvent) {
  ULONG actual = 0;
  wave::WaveRTStream* stream = Open(false, 2, 1, &actual);
  EXPECT_EQ(actual, kPeriodBytes);
  KSRTAUDIO_HWREGISTER reg{};
  EXPECT_EQ(stream->GetPositionRegister(&reg), STATUS_UNSUCCESSFUL);
  stream->RegisterNotificationEvent(&fEvent);
  ASSERT_EQ(stream->GetPositionRegister(&reg), STATUS_SUCCESS);
  EXPECT_EQ(reg.Width, 64u);
  EXPECT_EQ(reg.Accuracy, kPeriodBytes);
  EXPECT_EQ(stream->GetClockRegister(&reg), STATUS_UNSUCCESSFUL);
}

TEST_F(WaveRTTest, EventFollowsTheHalfAndTheWrapOrTheWrapAlone) {
  for (ULONG count : {2u, 1u}) {
    SCOPED_TRACE(count);
    wave::WaveRTStream* stream = Open(false, count, 4 * kPeriodBytes);
    stream->RegisterNotificationEvent(&fEvent);
    Run(stream);
    std::vector<int> signalled;
    for (int p = 1; p <= 8; ++p) {
      fEndpoints.Period();
      if (Signalled()) signalled.push_back(p);
    }
    EXPECT_EQ(signalled, count == 2 ? (std::vector<int>{2, 4, 6, 8}) : (std::vector<int>{4, 8}));
    stream->UnregisterNotificationEvent(&fEvent);
    stream->SetState(KSSTATE_PAUSE);
  }
}

TEST_F(WaveRTTest, OnePeriodBufferSignalsEveryPeriod) {
  wave::WaveRTStream* stream = Open(false, 2, kPeriodBytes);
  stream->RegisterNotificationEvent(&fEvent);
  Run(stream);
  for (int p = 1; p <= 3; ++p) {
    fEndpoints.Period();
    EXPECT_TRUE(Signalled()) << "period " << p;
  }
}

TEST_F(WaveRTTest, RenderPositionRunsOnAtTheByteRateBetweenPeriods) {
  wave::WaveRTStream* render = Open(false, 2, 4 * kPeriodBytes);
  Run(render);
  fEndpoints.Period();
  platform::Clock::Advance(platform::kTicksPerMillisecond / 2);
  KSAUDIO_POSITION position{};
  ASSERT_EQ(render->GetPosition(&position), STATUS_SUCCESS);
  EXPECT_EQ(position.PlayOffset, kPeriodBytes + kPeriodBytes / 2);
  EXPECT_EQ(position.WriteOffset, position.PlayOffset);
  EXPECT_EQ(render->GetPosition(nullptr), STATUS_UNSUCCESSFUL);
  render->SetState(KSSTATE_PAUSE);
  render->GetPosition(&position);
  EXPECT_EQ(position.PlayOffset, 0u);
}

TEST_F(WaveRTTest, PositionsStayContinuousPastTwoGigabytes) {
  wave::WaveRTStream* render = Open(false, 2, 4 * kPeriodBytes);
  render->RegisterNotificationEvent(&fEvent);
  Run(render);
  const uint64_t start = (1ull << 31) - kPeriodBytes;
  render->Buffer()->SetBytesTransferred(start);
  fEndpoints.Period();
  fEndpoints.Period();
  EXPECT_EQ(render->PositionRegister(), start + 2 * kPeriodBytes);
  KSAUDIO_POSITION position{};
  render->GetPosition(&position);
  const uint32_t length = render->Buffer()->LengthBytes();
  EXPECT_EQ(position.PlayOffset, (start + 2 * kPeriodBytes) % length);
  platform::Clock::Advance(platform::kTicksPerMillisecond / 4);
  render->GetPosition(&position);
  EXPECT_EQ(position.PlayOffset, (start + 2 * kPeriodBytes + kPeriodBytes / 4) % length);
}

TEST_F(WaveRTTest, CaptureCopiesTheInputsAndMovesByWholePeriods) {
  wave::WaveRTStream* capture = Open(true, 2, 2 * kPeriodBytes);
  Run(capture);
  fEndpoints.inputValue = 0x123400;
  fEndpoints.Period();
  auto* host = reinterpret_cast<int32_t*>(capture->Buffer()->Host());
  EXPECT_EQ(host[0], 0x123400);
  EXPECT_EQ(host[2 * 16 * kSubBlocks - 1], 0x123400);
  EXPECT_EQ(host[2 * 16 * kSubBlocks], 0);
  platform::Clock::Advance(platform::kTicksPerMillisecond / 2);
  KSAUDIO_POSITION position{};
  capture->GetPosition(&position);
  EXPECT_EQ(position.PlayOffset, kPeriodBytes);
}

TEST_F(WaveRTTest, DeviceDescriptionAndFraming) {
  wave::WaveRTStream* stream = Open(false, 2, 1);
  wave::WaveRTMiniport* miniport = fEndpoints.RT(false, 0);
  DEVICE_DESCRIPTION description{};
  description.BusNumber = 3;
  EXPECT_EQ(miniport->GetDeviceDescription(nullptr), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(miniport->GetDeviceDescription(&description), STATUS_SUCCESS);
  EXPECT_EQ(description.InterfaceType, PNPBus);
  EXPECT_EQ(static_cast<int>(description.InterfaceType), 15);
  EXPECT_TRUE(description.Master);
  EXPECT_TRUE(description.Dma32BitAddresses);
  EXPECT_EQ(description.MaximumLength, 0x10000000u);
  EXPECT_EQ(description.BusNumber, 0u);

  PPCFILTER_DESCRIPTOR filter = nullptr;
  ASSERT_EQ(miniport->GetDescription(&filter), STATUS_SUCCESS);
  const PCPROPERTY_ITEM& item = filter->Pins[0].AutomationTable->Properties[0];
  EXPECT_EQ(*item.Set, KSPROPSETID_Connection);
  EXPECT_EQ(item.Id, KSPROPERTY_CONNECTION_ALLOCATORFRAMING);
  uint8_t value[32] = {};
  PCPROPERTY_REQUEST request{};
  request.MinorTarget = static_cast<IMiniportWaveRTStreamNotification*>(stream);
  request.Verb = KSPROPERTY_TYPE_GET;
  request.Value = value;
  request.ValueSize = 23;
  EXPECT_EQ(item.Handler(&request), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(request.ValueSize, 24u);
  ASSERT_EQ(item.Handler(&request), STATUS_SUCCESS);
  KSALLOCATOR_FRAMING framing;
  std::memcpy(&framing, value, sizeof(framing));
  EXPECT_EQ(framing.OptionsFlags, 2u);
  EXPECT_EQ(framing.FrameSize, kPeriodBytes);
  EXPECT_EQ(framing.FileAlignment, 3u);
  request.MinorTarget = nullptr;
  EXPECT_EQ(item.Handler(&request), STATUS_INVALID_PARAMETER);
  request.Verb = KSPROPERTY_TYPE_BASICSUPPORT;
  ASSERT_EQ(item.Handler(&request), STATUS_SUCCESS);
  EXPECT_EQ(request.ValueSize, 4u);
  EXPECT_EQ(value[0] | (value[1] << 8), 0x201);
  request.Verb = KSPROPERTY_TYPE_SET;
  EXPECT_EQ(item.Handler(&request), STATUS_INVALID_PARAMETER);
}

TEST(CardWaveRTTest, OneByteRequestGetsTwoPeriods) {
  FakeCardParent card;
  card.SetAnswer(60, 2);
  card.SetAnswer(74, 2);
  card.SetAnswer(84, 1);
  card.SetAnswer(86, 2);
  card.SetAnswer(5, 1);  // packed 24-bit
  auto* port = new (NonPagedPool, kTestTag) platform::ks::PortWaveRTStream();
  port->AddRef();
  {
    wave::PeriodLayout layout;
    wave::FillPeriodLayout(layout, wave::BlockLayout::CardPacked, 2, 2, 2, 0, 2, 4, false);
    wave::RTBuffer buffer(layout, wave::WaveParent::Card);
    ASSERT_EQ(buffer.Allocate(1, port), STATUS_SUCCESS);
    EXPECT_EQ(buffer.LengthBytes(), 2 * layout.bytesPerPeriod);
    wave::RTBuffer built(wave::WaveParent::Card, 0, 2, 4, false);
    EXPECT_EQ(built.Layout().block, wave::BlockLayout::CardPacked);
    EXPECT_EQ(built.Layout().subBlocks, 2u);
    EXPECT_EQ(built.Layout().parentStride, 6u * 48);
  }
  port->Release();
}

}  // namespace
