#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/tests/StreamTestSupport.h"

namespace {

using namespace wave_test;

// The PCI card: 2 enabled inputs and outputs, a period of 1 x 2 sub-blocks
// in packed 24-bit slots, at 48000 Hz.
class CardStreamTest : public ::testing::Test {
 protected:
  CardStreamTest() {
    fCard.SetAnswer(60, 2);
    fCard.SetAnswer(74, 2);
    fCard.SetAnswer(84, 1);
    fCard.SetAnswer(86, 2);
    fCard.SetAnswer(5, 1);
    fCard.SetAnswer(21, 48000);
  }
  wave::WaveCyclicMiniport* Miniport(bool capture) {
    auto* m = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Card);
    m->NonDelegatingAddRef();
    m->SetCapture(capture);
    m->SetChannels(0, 2);
    wave::NameString *sub = nullptr, *friendly = nullptr;
    m->GetNameObjects(&sub, &friendly, 0);
    friendly->Set(u"Card Out 1-2");
    EXPECT_EQ(static_cast<IMiniportWaveCyclic*>(m)->Init(nullptr, nullptr, nullptr), STATUS_SUCCESS);
    fMiniports.push_back(m);
    return m;
  }
  size_t Count(uint32_t selector) {
    const auto s = fCard.Selectors();
    return static_cast<size_t>(std::count(s.begin(), s.end(), selector));
  }
  void TearDown() override {
    for (auto* m : fMiniports) static_cast<IMiniportWaveCyclic*>(m)->Release();
  }

  FakeCardParent fCard;
  std::vector<wave::WaveCyclicMiniport*> fMiniports;
};

struct Pin {
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  NTSTATUS Open(wave::WaveCyclicMiniport* m, KSDATAFORMAT_WAVEFORMATEX format) {
    return m->NewStream(&stream, nullptr, NonPagedPool, 0, FALSE, &format.DataFormat, &dma, &group);
  }
  void Close() {
    for (IUnknown* p : std::initializer_list<IUnknown*>{stream, dma, group})
      if (p) p->Release();
  }
};

TEST_F(CardStreamTest, StreamListensFromCreationAndStopsTheCardWhenItGoes) {
  wave::WaveCyclicMiniport* m = Miniport(false);
  Pin pin;
  fCard.SetAnswer(57, 1);
  EXPECT_EQ(pin.Open(m, PcmFormat(2, 32, 8)), STATUS_UNSUCCESSFUL);  // configuration change open
  fCard.SetAnswer(57, 0);
  ASSERT_EQ(pin.Open(m, PcmFormat(2, 32, 8)), STATUS_SUCCESS);
  EXPECT_EQ(Count(9), 1u);
  EXPECT_EQ(pin.dma->BufferSize(), 2u * 2 * 16 * 2 * 4);
  auto* stream = static_cast<wave::WaveCyclicStream*>(pin.stream);
  EXPECT_EQ(stream->Buffer()->Layout().block, wave::BlockLayout::CardPacked);
  pin.Close();
  EXPECT_EQ(Count(11), 1u);
  for (const CardCall& c : fCard.Calls()) EXPECT_EQ(c.irql, PASSIVE_LEVEL) << c.selector;
}

TEST_F(CardStreamTest, SetFormatChangesTheCardsRateOrFails) {
  wave::WaveCyclicMiniport* m = Miniport(false);
  Pin pin;
  EXPECT_EQ(pin.Open(m, PcmFormat(2, 32, 8, 96000)), STATUS_UNSUCCESSFUL);  // the card keeps 48000
  EXPECT_EQ(Count(23), 1u);
  KSDATAFORMAT_WAVEFORMATEX packed = PcmFormat(2, 24, 6);
  EXPECT_EQ(pin.Open(m, packed), STATUS_NOT_IMPLEMENTED);
  fCard.SetRateFollows(true);
  ASSERT_EQ(pin.Open(m, PcmFormat(2, 32, 8, 96000)), STATUS_SUCCESS);
  EXPECT_EQ(Count(23), 2u);
  EXPECT_EQ(Count(9), 1u);
  pin.Close();
  // The refused streams never ran: one start, one stop.
  EXPECT_EQ(Count(11), 1u);
}

TEST_F(CardStreamTest, CyclicRangeIsTheCardsRateWindowAndTheNodeADac) {
  fCard.SetAnswerFor(20, 0, 32000);
  fCard.SetAnswerFor(20, 1, 44100);
  fCard.SetAnswerFor(20, 2, 96000);
  fCard.SetAnswerFor(20, 3, 192000);
  fCard.SetAnswerFor(22, 192000, 1);  // needs a restart: left out
  wave::WaveCyclicMiniport* m = Miniport(false);
  wave::FilterDescriptorBlock* b = m->Descriptors();
  EXPECT_EQ(b->streamRange.MinimumSampleFrequency, 32000u);
  EXPECT_EQ(b->streamRange.MaximumSampleFrequency, 96000u);
  EXPECT_EQ(*b->renderNode.Type, KSNODETYPE_DAC);
  EXPECT_EQ(*b->captureNode.Type, KSNODETYPE_ADC);
  EXPECT_EQ(b->pinName.Data1, 0xEEE3C0ECu);
  PPCFILTER_DESCRIPTOR filter = nullptr;
  m->GetDescription(&filter);
  EXPECT_EQ(filter, &b->renderFilter);
}

// A sample of a packed slot as the card's block holds it: 16 samples of
// 24 bits in 12 words, each word the byte-reversed four bytes of the
// big-endian 24-bit stream.
int32_t PackedSample(const uint8_t* slot, uint32_t frame) {
  auto byte = [slot](uint32_t k) { return static_cast<int32_t>(slot[4 * (k / 4) + 3 - k % 4]); };
  int32_t s = (byte(3 * frame) << 16) | (byte(3 * frame + 1) << 8) | byte(3 * frame + 2);
  if (s & 0x800000) s -= 0x1000000;
  return s;
}

TEST_F(CardStreamTest, ARunningStreamFillsThePackedOutputSlotsOfTheCardsBlock) {
  wave::WaveCyclicMiniport* m = Miniport(false);
  Pin pin;
  ASSERT_EQ(pin.Open(m, PcmFormat(2, 32, 8)), STATUS_SUCCESS);
  for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) ASSERT_EQ(pin.stream->SetState(state), STATUS_SUCCESS);
  // Two periods of 2 x 16 stereo frames, 24-bit audio in the upper bits,
  // both signs.
  auto* host = static_cast<int32_t*>(pin.dma->SystemAddress());
  const uint32_t periodSamples = 2 * 16 * 2;
  for (uint32_t i = 0; i < 2 * periodSamples; ++i)
    host[i] = static_cast<int32_t>((i % 2 ? -1 : 1) * static_cast<int32_t>(i + 1) * 256);
  // Played periods are cleared in the host buffer: compare with a copy.
  const std::vector<int32_t> played(host, host + 2 * periodSamples);
  wave::WaveSession* session = wave::WaveSession::Current(wave::WaveParent::Card);
  ASSERT_NE(session, nullptr);
  // The block: per sub-block an empty slot, outputs 0-1, inputs 0-1 and an
  // empty slot, 48 bytes each.
  constexpr uint32_t kSlot = 48, kSubBlock = 6 * kSlot;
  std::vector<uint8_t> in(2 * kSubBlock, 0), out(2 * kSubBlock);
  for (int p = 0; p < 2; ++p) {
    std::fill(out.begin(), out.end(), 0);
    wave::WaveSession::PeriodFanOut(reinterpret_cast<uintptr_t>(session), 0, reinterpret_cast<uintptr_t>(in.data()),
                                    reinterpret_cast<uintptr_t>(out.data()));
  }
  // The second period plays the buffer's second half; the empty slots and
  // the inputs' slots stay silent.
  std::vector<int32_t> decoded, expected;
  size_t noise = 0;
  for (uint32_t sub = 0; sub < 2; ++sub) {
    for (uint32_t frame = 0; frame < 16; ++frame)
      for (uint32_t channel = 0; channel < 2; ++channel) {
        decoded.push_back(PackedSample(out.data() + sub * kSubBlock + (channel + 1) * kSlot, frame));
        expected.push_back(played[periodSamples + (sub * 16 + frame) * 2 + channel] / 256);
      }
    for (uint32_t slot : {0u, 3u, 4u, 5u})
      for (uint32_t b = 0; b < kSlot; ++b) noise += out[sub * kSubBlock + slot * kSlot + b] != 0;
  }
  EXPECT_EQ(decoded, expected);
  EXPECT_EQ(noise, 0u);
  pin.Close();
}

}  // namespace
