// The P2 clip XML document: the texts of its values, its layout, and the
// project's schema of it checked by xmllint.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/crtio.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/mxf/P2ClipMetadata.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"

namespace {

std::string Document(const P2ClipMetadata& metadata) {
  std::ostringstream out;
  metadata.WriteXML(out);
  return out.str();
}

std::string Narrow(const UString& text) { return text.ToUTF8(); }

// A clip as the clip writer fills one: two channels, NTSC DV25.
std::unique_ptr<P2ClipMetadata> TypicalClip() {
  auto metadata = P2ClipMetadata::Create();
  metadata->SetAudioChannelCount(2);
  metadata->SetClipName("0007QX");
  uint8_t umid[32];
  for (int i = 0; i < 32; ++i) umid[i] = uint8_t(i);
  metadata->SetGlobalClipID(umid);
  metadata->SetEditUnit(1001, 30000);
  metadata->SetCodec("DV25_411");
  metadata->SetFrameRate(30000, 1001, true);
  metadata->SetAspectRatio(4, 3);
  metadata->SetSamplingRate(48000);
  metadata->SetBitsPerSample(24);
  metadata->SetCreationDate(1237017909);  // 2009-03-14 08:05:09 UTC
  metadata->SetStartDate(1237017909);
  metadata->SetStartTimecode(1, 0, 0, 0);
  metadata->SetDropFrameFlag(true);
  metadata->SetDuration(300);
  metadata->SetVideoDataSize(36000000);
  metadata->SetValidAudioFlag(true);
  metadata->SetAudioDataSize(0, 1441441 * 3);
  metadata->SetAudioDataSize(1, 1441440 * 3);
  metadata->SetLastUpdateDate(1237017919);
  metadata->SetEndDate(1237017919);
  return metadata;
}

TEST(P2ClipMetadata, FrameRateTextsAndTheirDropFrameFlag) {
  struct Case {
    int32_t numerator, denominator;
    bool interlaced;
    const char* text;
    bool dropFlag;
  } cases[] = {
      {25, 1, true, "50i", false},       {30000, 1001, true, "59.94i", true}, {24000, 1001, false, "23.98p", false},
      {60000, 1001, false, "59.94p", true}, {30000, 1001, false, "29.97p", true}, {25, 1, false, "25p", false},
      {50, 1, false, "50p", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto metadata = P2ClipMetadata::Create();
    metadata->SetFrameRate(c.numerator, c.denominator, c.interlaced);
    metadata->SetDropFrameFlag(true);
    EXPECT_EQ(Narrow(metadata->FrameRate()), c.text);
    std::string document = Document(*metadata);
    std::string expected = c.dropFlag ? std::string("<FrameRate DropFrameFlag=\"true\">") + c.text + "</FrameRate>"
                                      : std::string("<FrameRate>") + c.text + "</FrameRate>";
    EXPECT_NE(document.find(expected), std::string::npos) << document;
  }
}

TEST(P2ClipMetadata, TheDocumentOfATypicalClip) {
  std::string document = Document(*TypicalClip());
  const char* expected[] = {
      "<P2Main xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.0\">\n\t\t<ClipContent>\n"
      "\t\t\t\t<ClipName>0007QX</ClipName>\n",
      // Material number first: bytes 0-15, then 24-31, then 16-23.
      "\t\t\t\t<GlobalClipID>000102030405060708090A0B0C0D0E0F18191A1B1C1D1E1F1011121314151617</GlobalClipID>\n",
      "\t\t\t\t<Duration>300</Duration>\n\t\t\t\t<EditUnit>1001/30000</EditUnit>\n\t\t\t\t<EssenceList>\n"
      "\t\t\t\t\t\t<Video ValidAudioFlag=\"true\">\n\t\t\t\t\t\t\t\t<VideoFormat>MXF</VideoFormat>\n"
      "\t\t\t\t\t\t\t\t<Codec>DV25_411</Codec>\n",
      "<StartTimecode>01:00:00:00</StartTimecode>\n\t\t\t\t\t\t\t\t<AspectRatio>4:3</AspectRatio>\n"
      "\t\t\t\t\t\t\t\t<VideoIndex>\n\t\t\t\t\t\t\t\t\t\t<StartByteOffset>32768</StartByteOffset>\n"
      "\t\t\t\t\t\t\t\t\t\t<DataSize>36000000</DataSize>\n\t\t\t\t\t\t\t\t</VideoIndex>\n"
      "\t\t\t\t\t\t</Video>\n\t\t\t\t\t\t<Audio>\n\t\t\t\t\t\t\t\t<AudioFormat>MXF</AudioFormat>\n"
      "\t\t\t\t\t\t\t\t<SamplingRate>48000</SamplingRate>\n\t\t\t\t\t\t\t\t<BitsPerSample>24</BitsPerSample>\n",
      "<DataSize>4324323</DataSize>", "<DataSize>4324320</DataSize>",
      "<UserClipName>000102030405060708090A0B0C0D0E0F18191A1B1C1D1E1F1011121314151617</UserClipName>\n"
      "\t\t\t\t\t\t<DataSource>SHOOTING</DataSource>\n\t\t\t\t\t\t<Access>\n"
      "\t\t\t\t\t\t\t\t<CreationDate>2009-03-14T08:05:09+00:00</CreationDate>\n"
      "\t\t\t\t\t\t\t\t<LastUpdateDate>2009-03-14T08:05:19+00:00</LastUpdateDate>\n\t\t\t\t\t\t</Access>\n"
      "\t\t\t\t\t\t<Device>\n\t\t\t\t\t\t\t\t<Manufacturer>ZARN</Manufacturer>\n"
      "\t\t\t\t\t\t\t\t<ModelName>ZARN Video</ModelName>\n\t\t\t\t\t\t</Device>\n",
      "<StartDate>2009-03-14T08:05:09+00:00</StartDate>\n\t\t\t\t\t\t\t\t<EndDate>2009-03-14T08:05:19+00:00</EndDate>",
      "\t\t\t\t\t\t<Thumbnail>\n\t\t\t\t\t\t\t\t<FrameOffset>0</FrameOffset>\n"
      "\t\t\t\t\t\t\t\t<ThumbnailFormat>BMP</ThumbnailFormat>\n\t\t\t\t\t\t\t\t<Width>80</Width>\n"
      "\t\t\t\t\t\t\t\t<Height>60</Height>\n\t\t\t\t\t\t</Thumbnail>\n\t\t\t\t</ClipMetadata>\n"
      "\t\t</ClipContent>\n</P2Main>",
  };
  for (const char* part : expected) EXPECT_NE(document.find(part), std::string::npos) << part << "\nin\n" << document;
  EXPECT_EQ(document.find("Pulldown"), std::string::npos);
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
}

TEST(P2ClipMetadata, AClipWithoutAudioOrDatesAndOddValues) {
  auto metadata = P2ClipMetadata::Create();
  metadata->SetClipName(" ");
  metadata->SetFrameRate(25, 1, true);
  metadata->SetPulldown(UString(u"2:3"));
  metadata->SetUserClipName(UString(u"Take <1>"));
  // Past the channel count: ignored, not written beyond the list.
  metadata->SetAudioDataSize(0, 99);
  metadata->SetAudioDataSize(-1, 99);
  std::string document = Document(*metadata);
  EXPECT_NE(document.find("<Video ValidAudioFlag=\"false\">"), std::string::npos);
  EXPECT_EQ(document.find("<Audio>"), std::string::npos);
  EXPECT_EQ(document.find("99"), std::string::npos);
  EXPECT_NE(document.find("<Access/>"), std::string::npos);
  EXPECT_NE(document.find("<Shoot/>"), std::string::npos);
  EXPECT_EQ(document.find("Date"), std::string::npos);
  EXPECT_NE(document.find("<ClipName>XML_SPACE_ENCODE</ClipName>"), std::string::npos);
  EXPECT_NE(document.find("<Pulldown>2:3</Pulldown>"), std::string::npos);
  EXPECT_NE(document.find("<UserClipName>Take &lt;1&gt;</UserClipName>"), std::string::npos);

  // The channel list shrinks and grows with the count.
  metadata->SetAudioChannelCount(3);
  metadata->SetAudioDataSize(2, 77);
  metadata->SetAudioChannelCount(1);
  metadata->SetAudioChannelCount(3);
  EXPECT_EQ(Document(*metadata).find("77"), std::string::npos);
}

TEST(P2ClipMetadata, AFailedStreamIsThrownAsMinusFifty) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_THROW(TypicalClip()->WriteXML(out), int);
}

TEST(P2ClipMetadata, WrittenFilesUseCRLFAndValidateAgainstTheSchema) {
  // Folders of drive C of its own: a run finds none of an earlier run's.
  platform::testing::ScopedMachineRoot root;
  RequireTool("xmllint");
  std::string folder = platform::testing::MakeTempFolder("p2xml");
  auto check = [&](const P2ClipMetadata& metadata, const char* name) {
    SCOPED_TRACE(name);
    std::string host = folder + "/" + name;
    {
      std::ofstream binary(host, std::ios::binary);
      metadata.WriteXML(binary);
    }
    EXPECT_EQ(SchemaErrors(host, ClipXMLSchema()), "");
  };
  check(*TypicalClip(), "typical.xml");
  auto bare = P2ClipMetadata::Create();
  bare->SetFrameRate(25, 1, true);
  bare->SetStartTimecode(0, 0, 0, 0);
  bare->SetPulldown(UString(u"2:3"));
  uint8_t umid[32] = {};
  bare->SetGlobalClipID(umid);
  bare->SetDuration(0);
  bare->SetVideoDataSize(0);
  check(*bare, "bare.xml");

  // Through a text-mode stream on a Windows path, as the clip writer
  // writes it: every line break is CR LF.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\p2", nullptr));
  {
    platform::FileOutputStream text(u"C:\\p2\\CLIP.XML", true);
    TypicalClip()->WriteXML(text);
  }
  std::string host = platform::HostPath(u"C:\\p2\\CLIP.XML");
  std::ifstream in(host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    }
  EXPECT_GT(lf, 40u);
  EXPECT_EQ(crlf, lf);
  EXPECT_EQ(SchemaErrors(host, ClipXMLSchema()), "");
}

}  // namespace
