#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
