// The PCI card's firmware updater against the driver and a simulated card
// in firmware-update mode with its flash: what is compared and what is
// written for an image that differs from the flash where, the outcome of
// a damaged image, a missing one and a card whose parts do not take the
// writes, the activity word, the progress as another thread reads it
// during the update, and the CRC against python3's binascii.crc_hqx.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/items/ResourceAccess.h"
#include "hardware/pcivideo/CardFlash.h"
#include "hardware/pcivideo/FirmwareImageFile.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "video/lib/PCIVideoRecords.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/pci/PCIFirmwareUpdater.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"
#include "video/lib/tests/RequestRecorder.h"

namespace {

using hardware::CardFlash;
using hardware::FirmwareImageFile;
constexpr uint32_t kPage = CardFlash::kExternalPageBytes;
constexpr uint32_t kCallMethodCode = 0x222017;

std::string ImagePath() {
  Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
  resources.Initialize(UString(u"Video\\Adobe Support"));
  resources.SetLanguage(Orvanta::LanguageCode());
  const std::u16string folder = resources.GetResourcesFolder().GetPath().c_str();
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return platform::HostPath(folder + u"\\Sarvex_FullImageRun.bin");
}

void InstallImage(const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomically(ImagePath(), std::string(bytes.begin(), bytes.end())));
}

// A kind-5 header, an internal program, an external section of 80 pages
// and a kind-7 final block.
FirmwareImageFile TestImage() {
  FirmwareImageFile image;
  image.version = 0x00020007;
  image.year = 26;
  image.month = 12;
  image.day = 3;
  image.sections.push_back({5, false, 0, FirmwareImageFile::Pattern(50, 64)});
  image.sections.push_back({1, false, 1000, FirmwareImageFile::Pattern(10, 3000)});
  image.sections.push_back({2, true, 100, FirmwareImageFile::Pattern(20, 80 * kPage)});
  image.sections.push_back({7, true, 1500, FirmwareImageFile::Pattern(70, 1 * kPage)});
  return image;
}

const std::vector<uint8_t>& FlashOf(CardFlash& flash, const FirmwareImageFile::Section& s) {
  return s.external ? flash.External() : flash.Internal();
}

bool FlashHolds(CardFlash& flash, const FirmwareImageFile::Section& s) {
  const std::vector<uint8_t>& memory = FlashOf(flash, s);
  const size_t at = size_t{s.firstPage} * (s.external ? kPage : 1);
  return std::equal(s.data.begin(), s.data.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
}

class PCIFirmwareUpdaterTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    std::error_code error;
    std::filesystem::remove(ImagePath(), error);
  }
  void TearDown() override {
    fUpdater.reset();
    PCIVideoFixture::TearDown();
  }
  // A Sarvex in firmware-update mode and an updater of it.
  void PlugUpdatingCard() {
    PlugCard("1 firmware=update");
    ASSERT_TRUE(fService->InFirmwareUpdateMode());
    fUpdater = fService->CreateFirmwareUpdater();
    ASSERT_NE(fUpdater, nullptr);
    ASSERT_NE(dynamic_cast<PCIFirmwareUpdater*>(fUpdater.get()), nullptr);
  }
  uint32_t RunUpdate() {
    fUpdater->Update();
    return fUpdater->GetState();
  }
  std::vector<CardFlash::Program> ProgramsOf(bool external) {
    std::vector<CardFlash::Program> out;
    for (const auto& p : fCard->Flash().Programs())
      if (p.external == external) out.push_back(p);
    return out;
  }

  std::unique_ptr<FirmwareUpdater> fUpdater;
};

TEST_F(PCIFirmwareUpdaterTest, AnImageEqualToTheFlashOrDifferentOnlyInKindFiveIsUpToDate) {
  const FirmwareImageFile image = TestImage();
  InstallImage(image.Bytes());
  for (bool touchKindFive : {false, true}) {
    SCOPED_TRACE(touchKindFive ? "kind 5 differs" : "equal");
    PlugUpdatingCard();
    image.Burn(fCard->Flash());
    if (touchKindFive) fCard->Flash().Internal()[10] ^= 0x5A;
    EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kUpToDate);
    EXPECT_TRUE(fCard->Flash().Programs().empty()) << "nothing is written";
    EXPECT_GT(fCard->Flash().CrcCommands(), 0u) << "the flash was compared";
    EXPECT_EQ(fCard->Flash().Internal()[10] != image.sections[0].data[10], touchKindFive);
    fUpdater.reset();
    Pull(fPlugged);
  }
}

TEST_F(PCIFirmwareUpdaterTest, ADifferenceInTheThirdExternalChunkRewritesFromThe65thPage) {
  const FirmwareImageFile image = TestImage();
  InstallImage(image.Bytes());
  PlugUpdatingCard();
  image.Burn(fCard->Flash());
  // Page 70 of the section: in its third chunk of 32 pages.
  fCard->Flash().External()[(100 + 70) * kPage + 3] ^= 1;
  EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kDone);
  const auto external = ProgramsOf(true);
  ASSERT_EQ(external.size(), 3u);
  EXPECT_EQ(external[0].page, 100u + 64) << "two chunks of 32 pages matched and are not rewritten";
  EXPECT_EQ(external[0].pages, 15u);
  EXPECT_EQ(external[1].page, 100u + 79);
  EXPECT_EQ(external[1].pages, 1u);
  EXPECT_EQ(external[2].page, 1500u) << "the kind-7 section is written last, in full";
  // The image changed, so the kind-5 section is written in full; the
  // internal program matched and is not.
  const auto internal = ProgramsOf(false);
  ASSERT_EQ(internal.size(), 1u);
  EXPECT_EQ(internal[0].page, 0u);
  EXPECT_EQ(internal[0].pages, 64u);
  for (const auto& s : image.sections) {
    EXPECT_TRUE(FlashHolds(fCard->Flash(), s)) << "kind " << s.kind;
    const auto& memory = FlashOf(fCard->Flash(), s);
    const size_t at = size_t{s.firstPage} * (s.external ? kPage : 1);
    EXPECT_EQ(CardFlash::Crc(memory.data() + at, static_cast<uint32_t>(s.data.size())),
              PCIFirmwareUpdater::CompareRange(s.data.data(), static_cast<uint32_t>(s.data.size())));
  }
}

TEST_F(PCIFirmwareUpdaterTest, AnInternalSectionOf10000BytesIsWrittenAs8192And1808) {
  FirmwareImageFile image;
  image.sections.push_back({1, false, 20000, FirmwareImageFile::Pattern(3, 10000)});
  InstallImage(image.Bytes());
  PlugUpdatingCard();
  const size_t before = CommandCount();
  EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kDone);
  const auto internal = ProgramsOf(false);
  ASSERT_EQ(internal.size(), 2u);
  EXPECT_EQ(internal[0].page, 20000u);
  EXPECT_EQ(internal[0].pages, 8192u);
  EXPECT_EQ(internal[1].page, 28192u);
  EXPECT_EQ(internal[1].pages, 1808u);
  EXPECT_TRUE(FlashHolds(fCard->Flash(), image.sections[0]));
  // 16 bytes a write into the upload buffer: 512 for the first chunk, 113
  // for the second, whose last write only partly matters.
  size_t uploads = 0;
  const auto commands = fCard->Commands();
  for (size_t i = before; i < commands.size(); ++i)
    if (!commands[i].read && commands[i].code >= CardFlash::kUploadValue) ++uploads;
  EXPECT_EQ(uploads, 512u + 113u);
}

TEST_F(PCIFirmwareUpdaterTest, TheActivityWordRunsFourTwoOneAndIsZeroAfterwards) {
  platform::Clock::SetWallTime((12622780800LL + 800000000LL) * 10000000LL);
  InstallImage(TestImage().Bytes());
  PlugUpdatingCard();
  ASSERT_EQ(RunUpdate(), PCIFirmwareUpdater::kDone);
  const std::vector<uint32_t> words = fCard->Flash().ActivityWords();
  ASSERT_GE(words.size(), 7u);
  EXPECT_EQ(words.back(), 0u);
  for (size_t i = 0; i + 1 < words.size(); ++i) EXPECT_EQ(words[i], 4u >> (i % 3)) << i;
}

TEST_F(PCIFirmwareUpdaterTest, WithoutAnImageOrWithADamagedOneNothingIsWritten) {
  struct Case {
    const char* name;
    bool install;
    uint32_t cutBytes;  // taken off the file's end
    uint32_t state;
    bool versionKnown;
  };
  for (const Case& c : {Case{"no image", false, 0, PCIFirmwareUpdater::kFailed, false},
                        Case{"section runs past the end", true, 100, PCIFirmwareUpdater::kFailed, true}}) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    std::filesystem::remove(ImagePath(), error);
    if (c.install) {
      std::vector<uint8_t> bytes = TestImage().Bytes();
      bytes.resize(bytes.size() - c.cutBytes);
      InstallImage(bytes);
    }
    PlugUpdatingCard();
    EXPECT_EQ(RunUpdate(), c.state);
    EXPECT_TRUE(fCard->Flash().Programs().empty());
    EXPECT_FALSE(fCard->Flash().Unlocked());
    int version = 0, year = 0, month = 0, day = 0;
    EXPECT_EQ(fUpdater->GetImageVersion(version, year, month, day), c.versionKnown);
    if (c.versionKnown) {
      EXPECT_EQ(version, 0x00020007);
      EXPECT_EQ(year, 26);
      EXPECT_EQ(month, 12);
      EXPECT_EQ(day, 3);
    }
    EXPECT_EQ(fCard->Flash().ActivityWords().back(), 0u);
    fUpdater.reset();
    Pull(fPlugged);
  }
}

TEST_F(PCIFirmwareUpdaterTest, AThunderboltCardTakesAnImageOfItsOwnName) {
  const std::vector<uint8_t> bytes = TestImage().Bytes();
  InstallImage(bytes);
  PlugCard("0x141");
  ASSERT_TRUE(fService->IsThunderboltDevice());
  fUpdater = fService->CreateFirmwareUpdater();
  EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kFailed) << "the card's image is not the Sarvex one";
  std::string path = ImagePath();
  path.replace(path.rfind("Sarvex"), 6, "Thunderbolt");
  ASSERT_TRUE(platform::WriteFileAtomically(path, std::string(bytes.begin(), bytes.end())));
  fUpdater = fService->CreateFirmwareUpdater();
  EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kDone);
  std::error_code error;
  std::filesystem::remove(path, error);
}

TEST_F(PCIFirmwareUpdaterTest, PagesThatDoNotTakeTheWriteEndInVerificationFailed) {
  struct Case {
    const char* name;
    uint32_t stuckPage;  // external
    bool finalWritten;
  };
  // A worn page of the external program fails the verification before the
  // final block is written; one of the final block fails its recheck.
  for (const Case& c : {Case{"program", 100 + 40, false}, Case{"final block", 1500, true}}) {
    SCOPED_TRACE(c.name);
    InstallImage(TestImage().Bytes());
    PlugUpdatingCard();
    fCard->Flash().SetStuckPages(true, c.stuckPage, 1);
    EXPECT_EQ(RunUpdate(), PCIFirmwareUpdater::kVerifyFailed);
    bool finalWritten = false;
    for (const auto& p : ProgramsOf(true)) finalWritten |= p.page == 1500;
    EXPECT_EQ(finalWritten, c.finalWritten);
    EXPECT_EQ(fCard->Flash().ActivityWords().back(), 0u);
    fUpdater.reset();
    Pull(fPlugged);
  }
}

TEST_F(PCIFirmwareUpdaterTest, TheBootLoaderVersionIsCardValue76AndAFailedReadThrows31) {
  PlugUpdatingCard();
  EXPECT_EQ(fUpdater->GetBootloaderVersion(), hardware::PciVideoCard::kBootLoaderVersion);
  EXPECT_TRUE(fUpdater->IsDevicePresent());
  fCard->SetUnansweredRead(76);
  unsigned long thrown = 0;
  RunStepping([&] {
    try {
      fUpdater->GetBootloaderVersion();
    } catch (unsigned long error) {
      thrown = error;
    }
  });
  EXPECT_EQ(thrown, 31u);
}

TEST_F(PCIFirmwareUpdaterTest, AnotherThreadReadsTheProgressOfEachStateDuringTheUpdate) {
  const FirmwareImageFile image = TestImage();
  InstallImage(image.Bytes());
  PlugUpdatingCard();
  uint64_t total = 0;
  for (const auto& s : image.sections) total += s.data.size();
  // Erased flash: everything but the final block is written in step 2.
  const double toWrite = static_cast<double>(total - image.sections[3].data.size());

  // Every command the updater sends to the card holds it until this
  // thread has read the three values.
  std::atomic<int> paused{0};
  auto inspector = [&](RecordedRequest& request) {
    if (request.code != kCallMethodCode || request.Word(4) != kPCIVideoWriteQuadlets) return;
    const auto* in = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(request.Quad(16)));
    if (!in || in[0] != CardFlash::kCommandValue) return;
    paused = 1;
    while (paused.load() == 1) std::this_thread::yield();
  };
  RequestRecorder recorder(*fMachine, u"\\Device\\ZARNPCIVideoServiceHost", inspector);
  ASSERT_TRUE(recorder.Attached());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fUpdater->Update();
    done = true;
  });
  struct Sample {
    uint32_t state;
    double progress, estimate;
  };
  std::vector<Sample> samples;
  while (!done) {
    if (paused.load() != 1) {
      std::this_thread::yield();
      continue;
    }
    samples.push_back({fUpdater->GetState(), fUpdater->GetProgress(), fUpdater->GetTimeEstimate()});
    paused = 2;
  }
  worker.join();
  ASSERT_EQ(fUpdater->GetState(), PCIFirmwareUpdater::kDone);
  recorder.Detach();

  bool seen[6] = {};
  double last = -1;
  uint32_t lastState = 0;
  for (const Sample& s : samples) {
    ASSERT_TRUE(std::isfinite(s.progress) && std::isfinite(s.estimate)) << s.state;
    ASSERT_GE(s.state, lastState) << "states only move on";
    if (s.state != lastState) last = -1;
    EXPECT_GE(s.progress, last) << "the progress never falls within a state";
    last = s.progress;
    lastState = s.state;
    seen[s.state] = true;
    switch (s.state) {
      case PCIFirmwareUpdater::kComparing:
        EXPECT_GE(s.progress, 0.0);
        EXPECT_LE(s.progress, 7.0 / 110);
        EXPECT_EQ(s.estimate, 109.0);
        break;
      case PCIFirmwareUpdater::kWriting: {
        EXPECT_GE(s.progress, 7.0 / 110);
        EXPECT_LE(s.progress, 102.0 / 110 + 1e-12);
        // The bytes written so far, read back from the fraction, give the
        // estimate: 95 s for the whole image, plus 7.
        const double written = (s.progress - 7.0 / 110) * 110 / 95 * toWrite;
        EXPECT_NEAR(s.estimate, 95 * (toWrite - written) / static_cast<double>(total) + 7, 1e-6);
        break;
      }
      case PCIFirmwareUpdater::kVerifying:
        EXPECT_GE(s.progress, 102.0 / 110);
        EXPECT_LE(s.progress, 109.0 / 110 + 1e-12);
        EXPECT_EQ(s.estimate, 7.0);
        break;
      case PCIFirmwareUpdater::kWritingFinal:
        EXPECT_DOUBLE_EQ(s.progress, 109.0 / 110);
        EXPECT_EQ(s.estimate, 0.0);
        break;
      default:
        ADD_FAILURE() << "state " << s.state << " during the update";
    }
  }
  for (uint32_t state : {1u, 2u, 3u, 4u}) EXPECT_TRUE(seen[state]) << state;
  EXPECT_EQ(fUpdater->GetProgress(), 0.0);
  EXPECT_EQ(fUpdater->GetTimeEstimate(), 0.0);
}

// The CRC of a range, as the updater computes it over the image and the
// card over its flash, is python's crc_hqx (CRC-16/XMODEM from 0) over the
// range's whole words with each word's bytes reversed.
TEST(FirmwareCrcTest, BothCrcsAgreeWithPythonsCrcHqx) {
  const std::vector<std::vector<uint8_t>> ranges = {
      {}, {1, 2, 3}, {0x31, 0x32, 0x33, 0x34}, FirmwareImageFile::Pattern(1, 528), FirmwareImageFile::Pattern(2, 8190),
      std::vector<uint8_t>(64, 0xFF)};
  const std::string folder = testing::TempDir();
  std::vector<uint32_t> python;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const std::string file = folder + "/crc-range-" + std::to_string(i) + ".bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ranges[i].data()),
                                                static_cast<std::streamsize>(ranges[i].size()));
    const std::string command =
        "python3 -c \"import binascii,sys; d=open(sys.argv[1],'rb').read(); n=len(d)//4*4; "
        "print(binascii.crc_hqx(b''.join(d[i:i+4][::-1] for i in range(0,n,4)), 0))\" " + file;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned value = 0xFFFFFFFF;
    ASSERT_EQ(std::fscanf(pipe, "%u", &value), 1) << "python3 gave no CRC";
    ASSERT_EQ(pclose(pipe), 0);
    python.push_back(value);
  }
  for (size_t i = 0; i < ranges.size(); ++i) {
    const uint32_t length = static_cast<uint32_t>(ranges[i].size());
    EXPECT_EQ(PCIFirmwareUpdater::CompareRange(ranges[i].data(), length), python[i]) << i;
    EXPECT_EQ(CardFlash::Crc(ranges[i].data(), length), python[i]) << i;
  }
}

}  // namespace
