// The firmware writer on a plugged interface: refused images, the serial,
// the block and single writes of a full image read back from the flash,
// the padding of a short byte image, progress, and failures that leave
// update mode.
#include <vector>

#include "mixer/Source/Device/usb/PennaplexFirmwareWriter.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"

namespace {

std::vector<uint8_t> Image(uint32_t version) {
  std::vector<uint8_t> image(kFirmwareImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  for (int k = 0; k < 4; ++k) image[kFirmwareVersionOffset + k] = static_cast<uint8_t>(version >> (24 - 8 * k));
  return image;
}

uint32_t BigEndian(const std::vector<uint8_t>& image, size_t at) {
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}

class FirmwareWriter : public UsbServiceTest {
 protected:
  void SetUp() override {
    UsbServiceTest::SetUp();
    fUnit = fBench.Unit(fBench.Plug(50, 0x00054321, 0x150003));
    PennaplexServiceFactory factory;
    factory.EnumerateServices();
    fClient = std::make_unique<PennaplexServiceClient>(factory.ServiceAt(0));
    ASSERT_TRUE(fClient->Open());
  }
  uint32_t FlashWrites() const { return fUnit->Calls(1) - fWritesBefore; }

  std::shared_ptr<hardware::PennaplexUnit> fUnit;
  std::unique_ptr<PennaplexServiceClient> fClient;
  uint32_t fWritesBefore = 0;
};

TEST_F(FirmwareWriter, RefusedImagesWriteNothing) {
  const std::vector<uint8_t> image = Image(0x160001);
  EXPECT_EQ(WriteFirmwareImage(fClient.get(), image.data(), 65535, 1), 1);
  EXPECT_EQ(WriteFirmwareImage(nullptr, image.data(), 65536, 1), 1);
  for (uint32_t version : {0x00200000u, 0x01100000u, 0x000FFFFFu})
    EXPECT_EQ(WriteFirmwareImage(fClient.get(), Image(version).data(), 65536, 1), 1) << std::hex << version;
  EXPECT_EQ(fUnit->Calls(0) + fUnit->Calls(1) + fUnit->Calls(3), 0u);
}

TEST_F(FirmwareWriter, AFullImageLandsInTheFlashWithTheSerialAndUpdateModeOff) {
  const std::vector<uint8_t> image = Image(0x160001);
  std::vector<uint32_t> progress;
  EXPECT_EQ(ReadCurrentFirmwareVersion(fClient.get()), 0x150003u);
  const uint32_t reads = fUnit->Calls(0);
  ASSERT_EQ(fClient->WriteFirmware(image.data(), 65536, 0, [&](uint32_t p) { progress.push_back(p); }), 0);
  EXPECT_EQ(fUnit->Calls(0) - reads, 2u) << "the serial from quadlet 4, then the running version";
  EXPECT_EQ(fUnit->Calls(3), 2047u);
  // Update mode on, 8 single flash writes, the serial, update mode off.
  EXPECT_EQ(fUnit->Calls(1), 11u);
  EXPECT_GE(fUnit->Calls(2), 2048u) << "the image is read back";
  for (uint32_t i = 0; i < 16384; ++i) {
    const uint32_t expected = i * 4 == kFirmwareSerialOffset ? 0x00054321u : BigEndian(image, 4 * i);
    ASSERT_EQ(fUnit->Quadlet(kFlashBase + 4 * i), expected) << "quadlet " << i;
  }
  EXPECT_EQ(fUnit->Quadlet(kUpdateModeRegister), 0u);
  EXPECT_EQ(ReadCurrentFirmwareVersion(fClient.get()), 0x160001u) << "the interface runs the new image";
  ASSERT_FALSE(progress.empty());
  for (size_t k = 1; k < progress.size(); ++k) EXPECT_GE(progress[k], progress[k - 1]);
  EXPECT_EQ(progress.back(), 100u);

  // A serial given is written as it is, without a read.
  const uint32_t before = fUnit->Calls(0);
  ASSERT_EQ(WriteFirmwareImage(fClient.get(), image.data(), 65536, 77), 0);
  EXPECT_EQ(fUnit->Calls(0) - before, 1u) << "only the running version";
  EXPECT_EQ(fUnit->Quadlet(kFlashBase + kFirmwareSerialOffset), 77u);
}

TEST_F(FirmwareWriter, AShortByteImageIsPaddedWithOnes) {
  fUnit->SetQuadlet(kUpdateModeRegister, kUpdateModeOn);
  const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0xA5, 0x5A};
  std::vector<uint32_t> progress;
  EXPECT_EQ(WriteFirmwareBytes(bytes, 6, fClient.get(), [&](uint32_t p) { progress.push_back(p); }), 8u);
  EXPECT_EQ(fUnit->Calls(1), 2u);
  EXPECT_EQ(fUnit->Quadlet(kFlashBase), 0x01020304u);
  EXPECT_EQ(fUnit->Quadlet(kFlashBase + 4), 0xA55AFFFFu);
  EXPECT_EQ(progress, std::vector<uint32_t>{100});
  EXPECT_EQ(WriteFirmwareBytes(bytes, 65537, fClient.get()), 0u);
  EXPECT_EQ(WriteFirmwareBytes(nullptr, 6, fClient.get()), 0u);
}

TEST_F(FirmwareWriter, AnyFailureAnswersTwoAndLeavesUpdateMode) {
  const std::vector<uint8_t> image = Image(0x160001);
  struct Case {
    uint32_t method;
    int count;
    const char* what;
  } cases[] = {{3, 1, "a block write"}, {2, 1, "the read-back"}, {0, -1, "the serial read"}};
  for (const Case& c : cases) {
    fUnit->FailMethod(c.method, c.count);
    EXPECT_EQ(WriteFirmwareImage(fClient.get(), image.data(), 65536, c.method == 0 ? 0 : 5), 2) << c.what;
    EXPECT_EQ(fUnit->Quadlet(kUpdateModeRegister), 0u) << c.what;
    fUnit->FailMethod(c.method, 0);
  }
  // Update mode refused: nothing reaches the flash.
  fUnit->FailMethod(1, 1);
  const uint32_t blocks = fUnit->Calls(3);
  EXPECT_EQ(WriteFirmwareImage(fClient.get(), image.data(), 65536, 5), 2);
  EXPECT_EQ(fUnit->Calls(3), blocks);
}

}  // namespace
