// The stored capture settings: the big-endian layout of both lengths, the
// device defaults, and which stored blocks a record takes.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/CaptureSettings.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/VideoFormat.h"

using namespace zarn_premiere;
using premiere_test::DeviceSetup;
using premiere_test::Family;
using premiere_test::MakeDevice;

namespace {

class CaptureSettingsTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
};

std::vector<uint8_t> Stored(const CaptureSettings& settings) {
  std::vector<uint8_t> block(settings.length, 0xEE);
  settings.Write(block.data());
  return block;
}

uint32_t WordAt(const std::vector<uint8_t>& block, size_t offset) {
  return (uint32_t{block[offset]} << 24) | (uint32_t{block[offset + 1]} << 16) | (uint32_t{block[offset + 2]} << 8) |
         block[offset + 3];
}

}  // namespace

TEST_F(CaptureSettingsTest, WithoutADeviceTheRecordIsSeventyTwoBytesOfDefaults) {
  VideoConfigPtr none;
  EXPECT_EQ(CaptureSettings::Size(none), 72u);
  CaptureSettings settings(none, FourCC("2vuy"));
  const std::vector<uint8_t> block = Stored(settings);
  ASSERT_EQ(block.size(), 72u);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 8), "ZARN????");
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.begin() + 12), (std::vector<uint8_t>{0x20, 0x20, 0x42, 0x41}));
  const uint32_t want[] = {72, 0, 0, 16, 48000, 1, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1};
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(WordAt(block, 12 + 4 * i), want[i]) << "offset " << 12 + 4 * i;
}

TEST_F(CaptureSettingsTest, AFireWireRecordIsSixtyBytesAndWritesNothingPastThem) {
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 3, 0});
  EXPECT_EQ(CaptureSettings::Size(fw), 60u);
  CaptureSettings settings(fw, FourCC("2vuy"));
  std::vector<uint8_t> block(72, 0xEE);
  settings.Write(block.data());
  EXPECT_EQ(WordAt(block, 4), kFireWireFamilyCode);
  EXPECT_EQ(WordAt(block, 12), 60u);
  // 29.97 at 16 as 00 04 92 B4.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 16, block.begin() + 20), (std::vector<uint8_t>{0x00, 0x04, 0x92, 0xB4}));
  EXPECT_EQ(WordAt(block, 20), 3u);
  for (size_t i = 60; i < 72; ++i) EXPECT_EQ(block[i], 0xEE) << i;
}

TEST_F(CaptureSettingsTest, RatesAreStoredTimesTenThousand) {
  const std::pair<double, uint32_t> rates[] = {{29.97, 299700}, {59.94, 599400}, {25, 250000}, {23.976, 239760},
                                               {60, 600000},    {49.99, 499900}, {0, 0}};
  for (const auto& [rate, value] : rates) EXPECT_EQ(RateValue(rate), value) << rate;
}

TEST_F(CaptureSettingsTest, ThePCICompressionSettingGivesTheCaptureFormat) {
  struct Case {
    uint32_t compression;
    uint32_t inUse;
    uint32_t fourCC;
    uint32_t flags;
  };
  const Case cases[] = {
      {0x000, FourCC("dvc "), FourCC("dvc "), 0x424}, {0x100, FourCC("dvc "), FourCC("dvpp"), 0x442},
      {0x200, FourCC("dvc "), FourCC("dvhp"), 0x408}, {0x300, FourCC("dvc "), FourCC("dvh6"), 0x610},
      {0x400, FourCC("dvc "), FourCC("dvh6"), 0x510}, {0x500, FourCC("dvc "), FourCC("dvh6"), 0x710},
      // An uncompressed format in use takes the table's raster without
      // the extra-line bit.
      {0x100, FourCC("2vuy"), FourCC("2vuy"), 0x002}, {0x300, FourCC("v210"), FourCC("v210"), 0x210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, c.compression});
    CaptureSettings settings(pci, c.inUse);
    EXPECT_EQ(settings.deviceCode, kPCIFamilyCode);
    EXPECT_EQ(settings.pixelFormat, c.fourCC);
    EXPECT_EQ(settings.formatFlags, c.flags);
    EXPECT_EQ(settings.frameRate, 299700u);
    EXPECT_EQ(settings.videoInput, 5);
  }
  // The same table as the flags the library keeps for DV rows: the DV
  // family's bit 0x400 set, the scan of the 1080 rows in 0x300.
  EXPECT_EQ(VideoFormat(MakeDevice({}), FourCC("dvh6"), 0x610).GetFlags(), 0x610u);
}

TEST_F(CaptureSettingsTest, WriteThenReadGivesEveryValueWordBack) {
  for (const DeviceSetup& setup : {DeviceSetup{Family::kPCI, 2, 59.94, 4, 0x200},
                                   DeviceSetup{Family::kFireWire, 36, 25, 7, 0}}) {
    VideoConfigPtr device = MakeDevice(setup);
    CaptureSettings written(device, FourCC("dvhp"));
    written.frameRate = 500000;
    written.videoInput = 2;
    written.audioBitDepth = 24;
    written.sampleRate = 96000;
    written.showSettingsInPreview = 0;
    const int32_t inputs[6] = {5, 4, 3, 2, 1, -1};
    std::copy(inputs, inputs + 6, written.audioInputs);
    written.formatFlags = 0x1234;
    written.audioMonitoring = 2;
    const std::vector<uint8_t> block = Stored(written);
    CaptureSettings read(device, FourCC("dvhp"));
    ASSERT_TRUE(read.Read(block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(Stored(read), block);
    EXPECT_EQ(read.audioInputs[4], 1);
    if (setup.family == Family::kPCI) {
      EXPECT_EQ(read.formatFlags, 0x1234u);
    }
  }
}

TEST_F(CaptureSettingsTest, ABlockOfAnotherFamilyLayoutOrCaptureKindIsRefusedAndChangesNothing) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
  auto storedBy = [](const VideoConfigPtr& device, uint32_t inUse, uint32_t pixel = 0) {
    CaptureSettings s(device, inUse);
    s.sampleRate = 44100;
    if (pixel) s.pixelFormat = pixel;
    return Stored(s);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    uint32_t readerInUse;
    bool taken;
  };
  const Case cases[] = {
      {"FireWire block", storedBy(fw, FourCC("2vuy")), FourCC("2vuy"), false},
      {"v210 block while 2vuy is in use", storedBy(pci, FourCC("v210")), FourCC("2vuy"), false},
      {"v210 block while v210 is in use", storedBy(pci, FourCC("v210")), FourCC("v210"), true},
      {"dvpp block while DV is in use", storedBy(pci, FourCC("dvc "), FourCC("dvpp")), FourCC("dvc "), true},
      {"dvh6 block while DV is in use", storedBy(pci, FourCC("dvc "), FourCC("dvh6")), FourCC("dvhp"), true},
      {"2vuy block while DV is in use", storedBy(pci, FourCC("2vuy")), FourCC("dvc "), false},
      {"block without a device", storedBy(VideoConfigPtr(), FourCC("2vuy")), FourCC("2vuy"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSettings reader(pci, c.readerInUse);
    const CaptureSettings before = reader;
    EXPECT_EQ(reader.Read(c.block.data(), static_cast<uint32_t>(c.block.size())), c.taken);
    EXPECT_EQ(reader.sampleRate, c.taken ? 44100 : 48000);
    if (!c.taken) {
      EXPECT_EQ(Stored(reader), Stored(before));
    }
  }
  // A word changed in the header refuses the block too.
  for (size_t offset : {0u, 8u, 12u}) {
    std::vector<uint8_t> block = storedBy(pci, FourCC("dvc "));
    block[offset + 3] ^= 1;
    CaptureSettings reader(pci, FourCC("dvc "));
    EXPECT_FALSE(reader.Read(block.data(), 72)) << offset;
  }
  CaptureSettings reader(pci, FourCC("dvc "));
  EXPECT_FALSE(reader.Read(nullptr, 72));
}

TEST_F(CaptureSettingsTest, ABlockShorterThanItsLengthWordIsNotReadPastItsEnd) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  CaptureSettings writer(pci, FourCC("dvc "));
  writer.sampleRate = 88200;
  const std::vector<uint8_t> full = Stored(writer);
  for (uint32_t size : {0u, 15u, 16u, 60u, 71u}) {
    // Exactly the bytes the host holds, so a read past them would be seen
    // by the address checker of a sanitizer build.
    std::vector<uint8_t> shorter(full.begin(), full.begin() + size);
    CaptureSettings reader(pci, FourCC("dvc "));
    EXPECT_FALSE(reader.Read(shorter.data(), size)) << size;
    EXPECT_EQ(reader.sampleRate, 48000);
  }
  CaptureSettings reader(pci, FourCC("dvc "));
  EXPECT_TRUE(reader.Read(full.data(), 72));
  EXPECT_EQ(reader.sampleRate, 88200);
}

TEST_F(CaptureSettingsTest, AStoredMonitoringOutsideZeroToTwoReadsAsMixToStereo) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  for (const auto& [stored, read] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{3, 1}, std::pair{-1, 1},
                                     std::pair{0x7FFFFFFF, 1}}) {
    CaptureSettings writer(pci, FourCC("dvc "));
    writer.audioMonitoring = stored;
    const std::vector<uint8_t> block = Stored(writer);
    CaptureSettings reader(pci, FourCC("dvc "));
    reader.audioMonitoring = 0;
    ASSERT_TRUE(reader.Read(block.data(), 72));
    EXPECT_EQ(reader.audioMonitoring, read) << stored;
  }
  EXPECT_TRUE(IsUncompressedFourCC(FourCC("2vuy")));
  EXPECT_TRUE(IsUncompressedFourCC(FourCC("v210")));
  EXPECT_FALSE(IsUncompressedFourCC(FourCC("dvc ")));
}

TEST_F(CaptureSettingsTest, AssignmentCopiesTheDeviceCodeLengthAndValues) {
  CaptureSettings fw(MakeDevice({Family::kFireWire, 20, 25, 2, 0}), FourCC("2vuy"));
  CaptureSettings none(VideoConfigPtr(), FourCC("2vuy"));
  none = fw;
  EXPECT_EQ(none.deviceCode, kFireWireFamilyCode);
  EXPECT_EQ(none.length, 60u);
  EXPECT_EQ(none.frameRate, 250000u);
  EXPECT_EQ(none.videoInput, 2);
}
