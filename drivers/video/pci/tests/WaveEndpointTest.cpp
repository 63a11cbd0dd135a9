// The card's wave endpoints as the port class drives them: the filter of
// one endpoint, the format negotiation, the stream's format rules and its
// copies between its cyclic buffer and the engine, on the booted card.
#include <cstring>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoWaveMiniport.h"
#include "drivers/video/pci/PCIVideoWaveStream.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"

namespace {

using pcivideo::PCIVideoWaveMiniport;

KSDATARANGE_AUDIO ClientRange(ULONG maxBits, const GUID& specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) {
  KSDATARANGE_AUDIO r{};
  r.DataRange.FormatSize = sizeof r;
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = specifier;
  r.MaximumChannels = 2;
  r.MinimumBitsPerSample = 16;
  r.MaximumBitsPerSample = maxBits;
  r.MinimumSampleFrequency = 44100;
  r.MaximumSampleFrequency = 96000;
  return r;
}

class WaveEndpointTest : public VideoCardFixture {
 protected:
  void SetUp() override {
    VideoCardFixture::SetUp();
    fDevice = BootCard(1);  // Sarvex
    ASSERT_TRUE(fDevice && fDevice->Engine());
  }
  void TearDown() override {
    for (auto* s : fStreams) RunWhile([&] { s->Release(); });
    for (auto* m : fMiniports) m->Release();
    VideoCardFixture::TearDown();
  }
  // The miniport of endpoint `index` of the model, with its pin pair.
  PCIVideoWaveMiniport* Miniport(uint32_t index, uint32_t pinPair) {
    auto* m = new (NonPagedPool, 0x4E52415A) PCIVideoWaveMiniport(nullptr);
    m->NonDelegatingAddRef();
    fMiniports.push_back(m);
    EXPECT_EQ(m->SetEndpoint(fDevice, pinPair, *fDevice->Model()->Endpoint(index)), 0);
    EXPECT_EQ(m->Init(nullptr, nullptr, nullptr), 0);
    return m;
  }
  NTSTATUS Intersect(PCIVideoWaveMiniport* m, const KSDATARANGE_AUDIO& client, ULONG size, ULONG* written) {
    PPCFILTER_DESCRIPTOR filter = nullptr;
    EXPECT_EQ(m->GetDescription(&filter), 0);
    return m->DataRangeIntersection(0, const_cast<PKSDATARANGE>(&client.DataRange),
                                    filter->Pins[0].KsPinDescriptor.DataRanges[0], size, fFormat, written);
  }
  IMiniportWaveCyclicStream* Stream(PCIVideoWaveMiniport* m, bool capture, ULONG maxBits, PDMACHANNEL* dma) {
    ULONG written = 0;
    EXPECT_EQ(Intersect(m, ClientRange(maxBits), sizeof fFormat, &written), 0);
    PMINIPORTWAVECYCLICSTREAM s = nullptr;
    PSERVICEGROUP group = nullptr;
    EXPECT_EQ(m->NewStream(&s, nullptr, NonPagedPool, 0, capture, reinterpret_cast<PKSDATAFORMAT>(fFormat), dma,
                           &group),
              0);
    if (group) group->Release();
    if (*dma) (*dma)->Release();  // the stream keeps its own
    fStreams.push_back(s);
    return s;
  }
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  std::vector<PCIVideoWaveMiniport*> fMiniports;
  std::vector<IMiniportWaveCyclicStream*> fStreams;
  alignas(8) uint8_t fFormat[104] = {};
};

TEST_F(WaveEndpointTest, TheFilterIsOneStreamingAndOneBridgePin) {
  PCIVideoWaveMiniport* render = Miniport(6, 1);  // "Audio A" 1-2
  PPCFILTER_DESCRIPTOR f = nullptr;
  ASSERT_EQ(render->GetDescription(&f), 0);
  ASSERT_EQ(f->PinCount, 2u);
  EXPECT_EQ(f->Pins[0].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_IN);
  EXPECT_EQ(*f->Pins[0].KsPinDescriptor.Category, KSCATEGORY_RENDER);
  EXPECT_EQ(f->Pins[1].KsPinDescriptor.Communication, KSPIN_COMMUNICATION_NONE);
  GUID name{};
  ASSERT_TRUE(pcivideo::ParseGuid("{982FA870-C5A2-4A59-B2F4-5CAC905EAB5D}", &name));
  EXPECT_EQ(*f->Pins[1].KsPinDescriptor.Name, name);
  EXPECT_EQ(*f->Nodes[0].Type, KSNODETYPE_DAC);
  EXPECT_EQ(f->Connections[0].ToNodePin, 1u);
  PCIVideoWaveMiniport* capture = Miniport(0, 1);  // "Analog"
  ASSERT_EQ(capture->GetDescription(&f), 0);
  EXPECT_EQ(f->Pins[0].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
  EXPECT_EQ(*f->Nodes[0].Type, KSNODETYPE_ADC);
  EXPECT_EQ(f->Connections[0].FromNodePin, 1u) << "the bridge pin feeds the ADC";
}

TEST_F(WaveEndpointTest, IntersectionSizesAndContainers) {
  PCIVideoWaveMiniport* m = Miniport(6, 1);
  ULONG written = 0;
  EXPECT_EQ(Intersect(m, ClientRange(24), 0, &written), static_cast<NTSTATUS>(0x80000005));
  EXPECT_EQ(written, 104u);
  EXPECT_EQ(Intersect(m, ClientRange(24), 100, &written), static_cast<NTSTATUS>(0xC0000023));
  EXPECT_EQ(Intersect(m, ClientRange(24, KSDATAFORMAT_SPECIFIER_DSOUND), 0, &written),
            static_cast<NTSTATUS>(0x80000005));
  EXPECT_EQ(written, 90u);
  EXPECT_EQ(Intersect(m, ClientRange(24, KSDATAFORMAT_SPECIFIER_DSOUND), 89, &written),
            static_cast<NTSTATUS>(0xC0000023));
  struct Case {
    ULONG maxBits;
    USHORT container, valid;
  } cases[] = {{20, 16, 16}, {16, 16, 16}, {24, 32, 24}, {32, 32, 24}};
  for (const Case& c : cases) {
    ASSERT_EQ(Intersect(m, ClientRange(c.maxBits), sizeof fFormat, &written), 0) << c.maxBits;
    const auto* f = reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(fFormat);
    EXPECT_EQ(f->DataFormat.FormatSize, 104u);
    EXPECT_EQ(f->WaveFormatExt.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(f->WaveFormatExt.Format.wBitsPerSample, c.container) << c.maxBits;
    EXPECT_EQ(f->WaveFormatExt.Samples.wValidBitsPerSample, c.valid);
    EXPECT_EQ(f->WaveFormatExt.Format.nBlockAlign, c.container / 8 * 2);
    EXPECT_EQ(f->WaveFormatExt.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(f->WaveFormatExt.dwChannelMask, 3u);
  }
  KSDATARANGE_AUDIO mono = ClientRange(24);
  mono.MaximumChannels = 1;
  EXPECT_EQ(Intersect(m, mono, sizeof fFormat, &written), static_cast<NTSTATUS>(0xC0000272));
  KSDATARANGE_AUDIO eight = ClientRange(8);
  eight.MinimumBitsPerSample = 8;
  EXPECT_EQ(Intersect(m, eight, sizeof fFormat, &written), static_cast<NTSTATUS>(0xC0000272));
}

TEST_F(WaveEndpointTest, FormatRulesAndBufferSizes) {
  PCIVideoWaveMiniport* m = Miniport(6, 1);
  PDMACHANNEL dma = nullptr;
  IMiniportWaveCyclicStream* s = Stream(m, false, 16, &dma);
  ASSERT_TRUE(s && dma);
  auto* stream = static_cast<pcivideo::PCIVideoWaveStream*>(s);
  EXPECT_EQ(stream->NotificationSize(), 2048u);
  EXPECT_EQ(dma->AllocatedBufferSize(), 8192u);
  auto* f = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX*>(fFormat);
  f->WaveFormatEx.nChannels = 6;
  EXPECT_EQ(s->SetFormat(&f->DataFormat), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(f->WaveFormatEx.nChannels, 2u) << "rewritten to the stream's count";
  f->WaveFormatEx.wBitsPerSample = 24;  // with 2 bytes a sample
  EXPECT_EQ(s->SetFormat(&f->DataFormat), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(f->WaveFormatEx.wBitsPerSample, 16u);
  EXPECT_EQ(s->SetFormat(&f->DataFormat), 0);
  // A capture flag that does not match the pin is refused.
  PMINIPORTWAVECYCLICSTREAM other = nullptr;
  PSERVICEGROUP group = nullptr;
  PDMACHANNEL otherDma = nullptr;
  EXPECT_EQ(m->NewStream(&other, nullptr, NonPagedPool, 0, TRUE, &f->DataFormat, &otherDma, &group),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(m->NewStream(&other, nullptr, NonPagedPool, 1, FALSE, &f->DataFormat, &otherDma, &group),
            STATUS_INVALID_PARAMETER)
      << "no stream on the bridge pin";
}

TEST_F(WaveEndpointTest, TheThirdSarvexInputArrivesSwappedAndRenderStreamsAdd) {
  // Card channels 2 and 3 are the second "HDMI" pair (offsets 14 and 17).
  fCard->SetAudioSources({"silence", "silence", "counter", "silence"});
  PCIVideoWaveMiniport* hdmi = Miniport(2, 5);
  PDMACHANNEL in = nullptr;
  IMiniportWaveCyclicStream* capture = Stream(hdmi, true, 32, &in);
  PCIVideoWaveMiniport* out = Miniport(6, 1);
  PDMACHANNEL a = nullptr, b = nullptr;
  IMiniportWaveCyclicStream* first = Stream(out, false, 16, &a);
  IMiniportWaveCyclicStream* second = Stream(out, false, 16, &b);
  // Both render buffers full of 0x6000 on both channels: the sum clamps.
  for (PDMACHANNEL d : {a, b}) {
    auto* p = static_cast<int16_t*>(d->SystemAddress());
    for (ULONG i = 0; i < d->AllocatedBufferSize() / 2; ++i) p[i] = 0x6000;
  }
  // The capture stream starts the engine, which waits on the card's clock;
  // the render streams then join the running engine at one instant, so
  // their buffers overlap from the first frame.
  RunWhile([&] { EXPECT_EQ(capture->SetState(KSSTATE_RUN), 0); });
  ASSERT_TRUE(fDevice->Engine()->Running());
  EXPECT_EQ(first->SetState(KSSTATE_RUN), 0);
  EXPECT_EQ(second->SetState(KSSTATE_RUN), 0);
  // Each step waits for the status thread to take the card's records.
  for (int i = 0; i < 15; ++i) {
    Run(1);
    ASSERT_TRUE(Drain(fDevice));
  }
  ULONG position = 0;
  capture->GetPosition(&position);
  EXPECT_GT(position, 0u);
  // The first frames: left from card channel 3 (silent), right from 2.
  const auto* samples = static_cast<const int32_t*>(in->SystemAddress());
  bool counted = false;
  for (ULONG k = 0; k < position / 8; ++k) {
    EXPECT_EQ(samples[2 * k], 0) << k;
    counted = counted || samples[2 * k + 1] != 0;
  }
  EXPECT_TRUE(counted) << "the counter on the right";
  for (int i = 0; i < 30; ++i) {
    Run(1);
    ASSERT_TRUE(Drain(fDevice));
  }
  const std::vector<int32_t> left = fCard->OutputCapture(0), right = fCard->OutputCapture(1);
  size_t clamped = 0;
  for (size_t k = 0; k < left.size(); ++k) clamped += left[k] == 0x7FFFFF && right[k] == 0x7FFFFF;
  EXPECT_GE(clamped, 512u) << "0x600000 + 0x600000 saturates";
  for (auto* s : {capture, first, second}) RunWhile([&] { s->SetState(KSSTATE_STOP); });
}

}  // namespace
