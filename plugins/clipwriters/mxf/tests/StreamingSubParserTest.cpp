#include <gtest/gtest.h>

#include "platform/mxf/EssenceParser.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/StreamingAudioSource_EssenceSubParser.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"

namespace mxflib {
namespace {

using testing::Hex;

class StreamingSubParser : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadDictionary()); }

  static SmartPtr<StreamingDVSource_EssenceSubParser> DV(const char (&code)[5], Rational rate, uint32_t layout) {
    return std::make_shared<StreamingDVSource_EssenceSubParser>(MakeFourCC(code), rate, layout);
  }

  static std::vector<int64_t> LineMap(const MDObjectPtr& descriptor) {
    std::vector<int64_t> out;
    for (const MDObjectPtr& element : descriptor->Child("VideoLineMap")->Children()) out.push_back(element->GetInt());
    return out;
  }
};

TEST_F(StreamingSubParser, EveryDVRowDescribesItsFormat) {
  // The table is data: each row's descriptor carries what the row says.
  for (const DVFormatEntry& row : kDVFormatTable) {
    StreamingDVSource_EssenceSubParser parser(row.fourCC, Rational{25, 1}, row.frameLayout);
    ASSERT_EQ(parser.GetFormat(), &row);
    auto streams = parser.IdentifyEssence(kNoFile);
    ASSERT_EQ(streams.size(), 1u);
    MDObjectPtr d = streams.front()->Descriptor;
    SCOPED_TRACE(row.p2Codec);
    EXPECT_TRUE(d->IsA(CDCIEssenceDescriptor_UL));
    EXPECT_TRUE(d->IsA(GenericPictureEssenceDescriptor_UL));
    EXPECT_FALSE(d->IsA(GenericSoundEssenceDescriptor_UL));
    EXPECT_EQ(d->GetUInt("StoredWidth"), row.storedWidth);
    EXPECT_EQ(d->GetUInt("StoredHeight"), row.storedHeight);
    EXPECT_EQ(d->GetString("AspectRatio"), row.aspectRatio);
    EXPECT_EQ(LineMap(d), (std::vector<int64_t>{row.lineMap1, row.lineMap2}));
    EXPECT_EQ(d->GetUInt("ComponentDepth"), row.componentDepth);
    EXPECT_EQ(d->GetUInt("HorizontalSubsampling"), row.horizontalSubsampling);
    EXPECT_EQ(d->GetUInt("VerticalSubsampling"), 1u);
    EXPECT_EQ(d->GetUInt("FrameLayout"), row.frameLayout);
    MDObjectPtr coding = d->Child("PictureEssenceCoding");
    ASSERT_EQ(coding->GetRawValue().size(), 16u);
    EXPECT_EQ(coding->GetRawValue()[14], row.codingByte);
    EXPECT_EQ(parser.GetBytesPerEditUnit(1), row.bytesPerFrame);
  }
}

TEST_F(StreamingSubParser, DVH6LayoutsSelectTheirRowsAndMissingPairsIdentifyNothing) {
  struct Case {
    const char* code;
    uint32_t layout;
    uint32_t width, height;
    std::vector<int64_t> lineMap;
  } cases[] = {
      {"dvh6", 1, 1920, 540, {21, 584}},
      {"dvh6", 0, 1920, 1080, {42, 0}},
      {"dvh6", 4, 1920, 1080, {21, 584}},
  };
  for (const Case& c : cases) {
    StreamingDVSource_EssenceSubParser parser(MakeFourCC("dvh6"), Rational{30000, 1001}, c.layout);
    auto streams = parser.IdentifyEssence(kNoFile);
    ASSERT_EQ(streams.size(), 1u) << c.layout;
    MDObjectPtr d = streams.front()->Descriptor;
    EXPECT_EQ(d->GetUInt("StoredWidth"), c.width);
    EXPECT_EQ(d->GetUInt("StoredHeight"), c.height);
    EXPECT_EQ(LineMap(d), c.lineMap);
  }
  auto hp1 = DV("dvhp", Rational{60000, 1001}, 1);
  auto h62 = DV("dvh6", Rational{30000, 1001}, 2);
  EXPECT_TRUE(hp1->IdentifyEssence(kNoFile).empty());
  EXPECT_TRUE(h62->IdentifyEssence(kNoFile).empty());
  EXPECT_EQ(hp1->GetFormat(), nullptr);
}

TEST_F(StreamingSubParser, NtscDVStreamAndItsClipWrapping) {
  auto parser = DV("dvc ", Rational{30000, 1001}, 1);
  auto streams = parser->IdentifyEssence(kNoFile);
  ASSERT_EQ(streams.size(), 1u);
  EssenceStreamDescriptor& stream = *streams.front();
  EXPECT_EQ(stream.ID, 0u);
  EXPECT_EQ(stream.Description, "DV-DIF video essence");
  EXPECT_EQ(Hex(stream.SourceFormat.bytes.data(), 10), "45 54 57 62 D6 B4 2E 4E F3 D2");
  EXPECT_EQ(std::string(stream.SourceFormat.bytes.begin() + 10, stream.SourceFormat.bytes.end()), "ZARNDV");
  MDObjectPtr d = stream.Descriptor;
  EXPECT_EQ(d->GetString("SampleRate"), "30000/1001");
  EXPECT_EQ(d->GetUInt("FrameLayout"), 1u);
  EXPECT_EQ(d->GetUInt("StoredWidth"), 720u);
  EXPECT_EQ(d->GetUInt("StoredHeight"), 240u);
  EXPECT_EQ(d->Child("AspectRatio")->GetInt("Numerator"), 4);
  EXPECT_EQ(d->Child("AspectRatio")->GetInt("Denominator"), 3);
  EXPECT_EQ(d->GetString("PictureEssenceCoding"), "06.0e.2b.34.04.01.01.01.04.01.02.02.02.02.01.00");
  EXPECT_EQ(std::string(parser->GetP2Codec()), "DV25_411");

  auto options = parser->IdentifyWrappingOptions(kNoFile, stream);
  ASSERT_EQ(options.size(), 1u);
  const WrappingOption& option = *options.front();
  EXPECT_EQ(option.Handler, parser);
  EXPECT_EQ(option.Name, "clip");
  EXPECT_EQ(option.Description, "SMPTE 383M clip wrapping of DV-DIF video data");
  EXPECT_EQ(option.WrappingID, nullptr);
  ASSERT_NE(option.WrappingUL, nullptr);
  EXPECT_EQ(option.WrappingUL->GetString(), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.40.02");
  EXPECT_EQ(option.GCEssenceType, 0x18);
  EXPECT_EQ(option.GCElementType, 0x02);
  EXPECT_EQ(option.ThisWrapType, WrappingOption::Clip);
  EXPECT_TRUE(option.CanSlave);
  EXPECT_FALSE(option.CanIndex);
  EXPECT_TRUE(option.CBRIndex);
  EXPECT_EQ(option.BERSize, 0);

  // The selection takes that option, tells the sub-parser to use it and
  // names the container in the descriptor.
  auto list = std::make_shared<ParserDescriptorList>();
  list->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{parser, streams}));
  WrappingConfigPtr config = SelectWrappingOption(kNoFile, list);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->WrapOpt->BytesPerEditUnit, 120000u);
  EXPECT_EQ(config->EssenceDescriptor, d);
  EXPECT_EQ(d->GetString("EssenceContainer"), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.40.02");
  EXPECT_EQ(parser->GetGCEssenceType(), 0x18);
  EXPECT_EQ(parser->GetGCElementType(), 0x02);
}

TEST_F(StreamingSubParser, EditRateBytesPerEditUnitCopiesAndSource) {
  auto parser = DV("dvc ", Rational{30000, 1001}, 1);
  EXPECT_FALSE(parser->SetEditRate(Rational{25, 1}));
  EXPECT_FALSE(parser->SetEditRate(Rational{30000, 1000}));
  EXPECT_TRUE(parser->SetEditRate(Rational{30000, 1001}));

  auto pal = DV("dvpp", Rational{25, 1}, 1);
  for (uint32_t kag : {1u, 2u, 512u, 65536u}) EXPECT_EQ(pal->GetBytesPerEditUnit(kag), 144000u) << kag;
  EXPECT_EQ(pal->GetCurrentPosition(), 0);
  EXPECT_EQ(pal->Read(kNoFile, 0, 1), nullptr);
  EXPECT_EQ(pal->Write(kNoFile, 0, nullptr, 1), 0);

  // A copy is a parser of the same row that knows none of its parent's
  // descriptors.
  auto streams = pal->IdentifyEssence(kNoFile);
  ASSERT_EQ(streams.size(), 1u);
  EssenceSubParserPtr copy = pal->NewParser();
  EXPECT_EQ(copy->GetBytesPerEditUnit(1), 144000u);
  EXPECT_TRUE(copy->IdentifyWrappingOptions(kNoFile, *streams.front()).empty());
  EXPECT_EQ(pal->IdentifyWrappingOptions(kNoFile, *streams.front()).size(), 1u);
  // Nor does the parser itself once a later identification replaced it.
  auto later = pal->IdentifyEssence(kNoFile);
  EXPECT_TRUE(pal->IdentifyWrappingOptions(kNoFile, *streams.front()).empty());

  EssenceSourcePtr source = pal->GetEssenceSource(kNoFile, 0, 1);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetEssenceDataSize(), 0u);
  EXPECT_EQ(source->GetEssenceData(), nullptr);
  EXPECT_FALSE(source->EndOfData());
  EXPECT_EQ(source->GetBERSize(), 8);
  EXPECT_EQ(source->GetEditRate(), (Rational{25, 1}));
  EXPECT_EQ(source->GetBytesPerEditUnit(1), 144000u);
}

TEST_F(StreamingSubParser, DescriptorLinkEmptiesWhenTheDescriptorGoesAway) {
  auto parser = DV("dvc ", Rational{30000, 1001}, 1);
  EssenceStreamDescriptor stream = *parser->IdentifyEssence(kNoFile).front();
  MDObjectPtr original = stream.Descriptor;
  stream.Descriptor = nullptr;
  original.reset();
  // A new descriptor from elsewhere with the right source format is not
  // the one identified.
  stream.Descriptor = MDObject::New(CDCIEssenceDescriptor_UL);
  EXPECT_TRUE(parser->IdentifyWrappingOptions(kNoFile, stream).empty());
}

TEST_F(StreamingSubParser, AudioDescriptorsFollowSampleRateAndWidth) {
  struct Case {
    int32_t rate;
    uint32_t bits;
    uint32_t blockAlign;
    uint32_t avgBps;
  } cases[] = {
      {48000, 24, 3, 144000},
      {48000, 20, 3, 144000},
      {44100, 20, 3, 132300},
      {48000, 16, 2, 96000},
      {32000, 16, 2, 64000},
  };
  for (const Case& c : cases) {
    auto parser = std::make_shared<StreamingAudioSource_EssenceSubParser>(c.rate, c.bits);
    auto streams = parser->IdentifyEssence(kNoFile);
    ASSERT_EQ(streams.size(), 1u);
    MDObjectPtr d = streams.front()->Descriptor;
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.bits));
    EXPECT_TRUE(d->IsA(AES3PCMDescriptor_UL));
    EXPECT_TRUE(d->IsA(GenericSoundEssenceDescriptor_UL));
    EXPECT_EQ(d->GetString("SampleRate"), std::to_string(c.rate) + "/1");
    EXPECT_EQ(d->GetString("AudioSamplingRate"), std::to_string(c.rate) + "/1");
    EXPECT_EQ(d->GetUInt("Locked"), 1u);
    EXPECT_EQ(d->GetUInt("ChannelCount"), 1u);
    EXPECT_EQ(d->GetUInt("QuantizationBits"), c.bits);
    EXPECT_EQ(d->GetUInt("BlockAlign"), c.blockAlign);
    EXPECT_EQ(d->GetUInt("AvgBps"), c.avgBps);
    EXPECT_EQ(parser->GetBytesPerEditUnit(7), c.blockAlign);
    EXPECT_EQ(parser->GetEditRate(), (Rational{c.rate, 1}));
  }
  auto parser = std::make_shared<StreamingAudioSource_EssenceSubParser>(48000, 24);
  EXPECT_FALSE(parser->SetEditRate(Rational{30000, 1001}));
  EXPECT_TRUE(parser->SetEditRate(Rational{48000, 1}));
  auto streams = parser->IdentifyEssence(kNoFile);
  EXPECT_EQ(streams.front()->Description, "AES3 audio essence");
  EXPECT_EQ(std::string(streams.front()->SourceFormat.bytes.begin() + 9, streams.front()->SourceFormat.bytes.end()),
            "ZARNAES");
  auto options = parser->IdentifyWrappingOptions(kNoFile, *streams.front());
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options.front()->WrappingUL->GetString(), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00");
  EXPECT_EQ(options.front()->Description, "SMPTE 382M clip wrapping of AES3 audio data");
  EXPECT_EQ(options.front()->GCEssenceType, 0x16);
  EXPECT_EQ(options.front()->GCElementType, 0x04);
  EXPECT_EQ(options.front()->ThisWrapType, WrappingOption::Clip);
  EXPECT_TRUE(options.front()->CBRIndex);
  EXPECT_TRUE(parser->NewParser()->IdentifyWrappingOptions(kNoFile, *streams.front()).empty());
  EssenceSourcePtr source = parser->GetEssenceSource(kNoFile, 0, 1);
  EXPECT_EQ(source->GetEssenceDataSize(), 0u);
  EXPECT_EQ(source->GetEssenceData(), nullptr);
  EXPECT_EQ(source->GetBERSize(), 8);
}

TEST_F(StreamingSubParser, NeitherSubParserWrapsTheOthersStream) {
  auto dv = DV("dvc ", Rational{30000, 1001}, 1);
  auto audio = std::make_shared<StreamingAudioSource_EssenceSubParser>(48000, 24);
  auto dvStream = dv->IdentifyEssence(kNoFile).front();
  auto audioStream = audio->IdentifyEssence(kNoFile).front();
  EXPECT_TRUE(audio->IdentifyWrappingOptions(kNoFile, *dvStream).empty());
  EXPECT_TRUE(dv->IdentifyWrappingOptions(kNoFile, *audioStream).empty());
  // The source formats differ from the tenth byte on.
  EXPECT_TRUE(std::equal(dvStream->SourceFormat.bytes.begin(), dvStream->SourceFormat.bytes.begin() + 9,
                         audioStream->SourceFormat.bytes.begin()));
  EXPECT_NE(dvStream->SourceFormat.bytes[9], audioStream->SourceFormat.bytes[9]);
  // Nor does the selection find a wrapping across them.
  auto list = std::make_shared<ParserDescriptorList>();
  list->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{audio, {dvStream}}));
  EXPECT_EQ(SelectWrappingOption(kNoFile, list), nullptr);
}

}  // namespace
}  // namespace mxflib
