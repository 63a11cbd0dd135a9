// Video formats: the unknown format, both families' exported tables and
// their row lookups, the shared answers and the playback format lists.
#include <gtest/gtest.h>

#include <set>

#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

VideoService PCIService() { return VideoService(std::make_unique<PCIVideoServiceImpl>(1, 1, false, false)); }
VideoService FireWireService() { return VideoService(std::make_unique<FireWireVideoServiceImpl>(7, 36)); }

TEST(VideoFormats, AnEmptyConfigurationGivesTheUnknownFormatThatEqualsNothing) {
  const VideoFormat unknown{VideoConfigPtr()};
  EXPECT_EQ(unknown.QTFormat(), 0x3F3F3F3Fu);
  EXPECT_EQ(unknown.Width(), 1);
  EXPECT_EQ(unknown.Height(), 1);
  EXPECT_EQ(unknown.BytesPerFrame(), 1u);
  EXPECT_FALSE(unknown.IsValid());
  EXPECT_FALSE(unknown.IsNTSC());
  EXPECT_EQ(unknown.GetNumPossibleFrameRates(), 0u);
  const VideoFormat copy(unknown);
  EXPECT_FALSE(unknown == copy);
  EXPECT_TRUE(unknown != VideoFormat(VideoConfigPtr(), FourCC("2vuy"), VideoFormat::k525Lines));
  EXPECT_EQ(copy.QTFormat(), 0x3F3F3F3Fu) << "a copy is unknown too";
  EXPECT_EQ(copy.GetPCIVideoFormat(), nullptr);
}

TEST(VideoFormats, BothTablesHoldTheirRowsWithTheCodesAsListed) {
  EXPECT_EQ(std::size(FireWireVideoFormat::kFormatTable), 28u);
  EXPECT_EQ(std::size(PCIVideoFormat::kFormatTable), 30u);
  // The codes by their values, so a wrong byte order shows.
  const std::pair<unsigned, uint32_t> fireWire[] = {
      {0, 0x32767579}, {3, 0x76323130}, {6, 0x64766320}, {7, 0x64767070}, {8, 0x6476356E},
      {9, 0x64763570}, {10, 0x64766870}, {11, 0x64766871}, {12, 0x64766836}, {13, 0x64766835},
      {14, 0x64766833}, {15, 0x64766832}, {16, 0x46524C30}, {18, 0x46524D30}, {20, 0x46523130},
      {22, 0x46525072}, {27, 0x76323130}};
  for (auto [row, code] : fireWire) EXPECT_EQ(FireWireVideoFormat::kFormatTable[row].code, code) << "row " << row;
  const std::pair<unsigned, uint32_t> pci[] = {{0, 0x76323130}, {7, 0x32767579}, {18, 0x64766320},
                                               {24, 0x64766836}, {29, 0x64766835}};
  for (auto [row, code] : pci) EXPECT_EQ(PCIVideoFormat::kFormatTable[row].code, code) << "row " << row;
  EXPECT_EQ(FireWireVideoFormat::kFormatTable[25].bytesPerFrame, 4147200u);
  EXPECT_EQ(FireWireVideoFormat::kFormatTable[25].flags, 0x410u);
  EXPECT_EQ(PCIVideoFormat::kFormatTable[25].frameBytes, 480000u);
  EXPECT_EQ(PCIVideoFormat::kFormatTable[17].flags, 0x042u);
}

TEST(VideoFormats, TenBit1080RowsStandTwiceInThePCITableAndFlag80ChoosesTheDenseOnes) {
  std::multiset<uint32_t> lineBytes;
  for (const auto& row : PCIVideoFormat::kFormatTable)
    if (row.code == FourCC("v210") && row.height == 1080) lineBytes.insert(row.bytesPerLine);
  EXPECT_EQ(lineBytes, (std::multiset<uint32_t>{4800, 4800, 4800, 5120, 5120, 5120}));
  EXPECT_EQ(PCIVideoFormat(FourCC("v210"), 0x110 | 0x080).BytesPerLine(), 4800u);
  EXPECT_EQ(PCIVideoFormat(FourCC("v210"), 0x110).BytesPerLine(), 5120u);
  EXPECT_EQ(PCIVideoFormat(FourCC("2vuy"), 0x110).BytesPerLine(), 3840u);
  EXPECT_EQ(PCIVideoFormat(FourCC("v210"), 0x210).GetFlags(), 0x210u);
}

TEST(VideoFormats, RasterAnswersAreTheSameInBothFamilies) {
  for (const VideoService& service : {PCIService(), FireWireService()}) {
    const VideoFormat ntsc(service, FourCC("2vuy"), VideoFormat::k525Lines);
    const VideoFormat pal(service, FourCC("2vuy"), VideoFormat::k625Lines);
    const VideoFormat hd720(service, FourCC("dvhp"), VideoFormat::k720Lines | VideoFormat::kConverted);
    EXPECT_EQ(ntsc.Height(), 486);
    EXPECT_TRUE(ntsc.IsNTSC());
    EXPECT_TRUE(ntsc.IsValid());
    EXPECT_EQ(pal.Height(), 576);
    EXPECT_FALSE(pal.IsNTSC());
    EXPECT_FALSE(pal.IsHD());
    EXPECT_EQ(hd720.Width(), 960);
    EXPECT_TRUE(hd720.IsHD());
    EXPECT_TRUE(ntsc == VideoFormat(service)) << "a service's own format is 2vuy 525 lines";
  }
}

TEST(VideoFormats, FormatsOfTheTwoFamiliesNeverCompareEqual) {
  const VideoFormat pci(PCIService(), FourCC("2vuy"), VideoFormat::k525Lines);
  const VideoFormat fireWire(FireWireService(), FourCC("2vuy"), VideoFormat::k525Lines);
  ASSERT_EQ(pci.Width(), fireWire.Width());
  ASSERT_EQ(pci.Height(), fireWire.Height());
  ASSERT_EQ(pci.GetFlags(), fireWire.GetFlags());
  EXPECT_FALSE(pci == fireWire);
  EXPECT_FALSE(fireWire == pci);
  EXPECT_TRUE(pci == VideoFormat(pci));
  EXPECT_NE(pci.GetPCIVideoFormat(), nullptr);
  EXPECT_EQ(pci.GetFireWireVideoFormat(), nullptr);
  EXPECT_NE(fireWire.GetFireWireVideoFormat(), nullptr);
}

TEST(VideoFormats, PlaybackFormatsPastTheListThrowTheParameterError) {
  const struct {
    VideoService service;
    unsigned long count;
  } cases[] = {{PCIService(), 14}, {FireWireService(), 22}};
  for (const auto& c : cases) {
    ASSERT_EQ(c.service.GetNumberOfPlaybackFormats(), c.count);
    EXPECT_TRUE(c.service.GetNthPlaybackFormat(c.count - 1).IsValid());
    try {
      c.service.GetNthPlaybackFormat(c.count);
      ADD_FAILURE() << "no throw at " << c.count;
    } catch (unsigned long status) {
      EXPECT_EQ(status, 0xFFFFFFCEul);
    }
  }
  EXPECT_EQ(FireWireVideoFormat::GetNthPlaybackFormat(21).QTFormat(), FourCC("FR10"));
  EXPECT_EQ(PCIVideoFormat::GetNthPlaybackFormat(13).GetFlags(), 0x310u);
}

TEST(VideoFormats, FireWireRowLookup) {
  const struct {
    unsigned long code;
    uint32_t flags;
    uint32_t expectedCode;
    uint32_t expectedFlags;
    long height;
  } cases[] = {
      {FourCC("abcd"), 0x004, FourCC("dvc "), 0x024, 480},  // any other code: the DV row
      {FourCC("2vuy"), 0x024, FourCC("2vuy"), 0x024, 480},
      {FourCC("2vuy"), 0x004, FourCC("2vuy"), 0x004, 486},
      {FourCC("2vuy"), 0x408, FourCC("2vuy"), 0x408, 720},
      {FourCC("2vuy"), 0x104, FourCC("2vuy"), 0x104, 486},  // the scan bits are added
      {FourCC("v210"), 0x410, FourCC("v210"), 0x410, 1080},
      {FourCC("FRM0"), 0x008, FourCC("FRM0"), 0x008, 720},
      {FourCC("FRM0"), 0x210, FourCC("FRM0"), 0x210, 1080},
      {FourCC("dvh5"), 0x100, FourCC("dvh5"), 0x010, 1080},  // DV rows as they are
  };
  for (const auto& c : cases) {
    const FireWireVideoFormat format(c.code, c.flags);
    EXPECT_EQ(format.QTFormat(), c.expectedCode) << std::hex << c.code << " " << c.flags;
    EXPECT_EQ(format.GetFlags(), c.expectedFlags) << std::hex << c.code << " " << c.flags;
    EXPECT_EQ(format.Height(), c.height) << std::hex << c.code << " " << c.flags;
  }
  EXPECT_EQ(FireWireVideoFormat(FourCC("dvh5"), 0).GetFWDataSize(20), 518400u);
  EXPECT_EQ(FireWireVideoFormat(FourCC("FR10"), 0x008).GetFWDataSize(20), 0u) << "full raster only on the Quiven4";
  EXPECT_EQ(FireWireVideoFormat(FourCC("FR10"), 0x008).GetFWDataSize(36), 731520u);
  EXPECT_EQ(FireWireVideoFormat(FourCC("2vuy"), 0x024).GetMaxBytesPerFrame(36), 691200u);
}

TEST(VideoFormats, PCIRowLookupAndSlotLines) {
  const PCIVideoFormat dv(FourCC("dvh6"), 0x610);
  EXPECT_EQ(dv.GetFlags(), 0x610u);
  EXPECT_EQ(dv.BytesPerFrame(), 480000u);
  const VideoFormat hardware = VideoFormat(dv.Copy()).GetHardwareFormat(VideoConfigPtr());
  EXPECT_EQ(hardware.QTFormat(), FourCC("2vuy"));
  EXPECT_EQ(hardware.GetFlags(), 0x210u);
  EXPECT_EQ(hardware.Width(), 1920);
  EXPECT_EQ(PCIVideoFormat(FourCC("abcd"), 0x024).QTFormat(), FourCC("2vuy")) << "row 7: counted as 8-bit";
  const PCIVideoFormat ntsc480(FourCC("v210"), 0x024);
  EXPECT_EQ(ntsc480.GetTotalNumberOfLines(), 487u);
  EXPECT_EQ(ntsc480.GetOffsetToFrameData(), 9600u);
  EXPECT_EQ(ntsc480.GetMaxBytesPerFrame(0), 487u * 1920);
  EXPECT_DOUBLE_EQ(PCIVideoFormat(FourCC("2vuy"), 0x110).GetNthPossibleFrameRate(1), 29.97);
  EXPECT_DOUBLE_EQ(PCIVideoFormat(FourCC("2vuy"), 0x008).GetNthPossibleFrameRate(1), 24.0);
  const PCIVideoFormat noScan(FourCC("v210"), 0x010);
  EXPECT_EQ(noScan.Width(), 0) << "a 1080 request without scan names no row";
  EXPECT_EQ(noScan.Height(), 0);
}

}  // namespace
