// The PCI video configuration against the driver and a simulated card: the
// defaults a card that was never set up gets, the write modes of the
// setters (and that a value the driver refused once reaches the card at
// the next write-when-changed), change notifications of other connections
// and the decoding of card values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/clock.h"

#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

class Heard : public VideoConfig::Listener {
 public:
  using Listener::Listener;
  void StatusChanged(unsigned long status) override { fStatus.push_back(status); }
  void ConfigChanged() override { ++fConfigChanged; }
  std::vector<unsigned long> fStatus;
  int fConfigChanged = 0;
};

class PCIVideoConfigTest : public PCIVideoFixture {};

TEST_F(PCIVideoConfigTest, ACardNeverSetUpGetsTheDefaultsAndOneSetUpGetsNoWrites) {
  struct Case {
    uint32_t signature;
    bool defaults;
  };
  for (const Case& c : {Case{0x12340000, true}, Case{0x56780B08, false}}) {
    PlugCard();
    fCard->SetKey(768, c.signature);
    fCard->SetKey(808, 0x21);
    const size_t before = CommandCount();
    PCIVideoConfig* config = OpenConfig();
    ASSERT_NE(config, nullptr);
    if (c.defaults) {
      EXPECT_EQ(fCard->Key(772)[0], 2u);
      EXPECT_EQ(fCard->Key(792)[0], 256u);
      EXPECT_EQ(fCard->Key(796)[0], 3u);
      EXPECT_EQ(fCard->Key(800)[0], 0x1000000u);
      EXPECT_EQ(fCard->Key(808)[0], 0u);
      EXPECT_EQ(fCard->Key(768)[0], 0x12340B08u) << "the high half is kept";
    } else {
      for (uint32_t key : {768u, 772u, 792u, 796u, 800u, 808u})
        EXPECT_EQ(WritesOf(key, before), 0u) << key;
      EXPECT_EQ(fCard->Key(808)[0], 0x21u);
    }
    fConfig.reset();
    Pull(fPlugged);
  }
}

TEST_F(PCIVideoConfigTest, SettersWriteByTheirModeAndCopiesGoAlong) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(config->SetIsochPriority(10), 0u) << "the mode word is the engine holder's";

  config->SetInputSource(9, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(config->GetInputSource(), 2u);
  EXPECT_EQ(fCard->Key(48)[0] & 0xF, 2u);

  size_t from = CommandCount();
  config->SetNTSCSetup(1, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(WritesOf(512, from), 1u);
  EXPECT_EQ(WritesOf(552, from), 1u);
  EXPECT_EQ(fCard->Key(552)[0] & 3, 1u);
  config->SetNTSCSetup(1, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(WritesOf(512, from), 1u) << "unchanged: no second write";
  EXPECT_EQ(WritesOf(552, from), 1u);
  config->SetNTSCSetup(1, VideoConfig::kWriteAlways);
  EXPECT_EQ(WritesOf(512, from), 2u);

  // DVI and the analog format go in place, with their copies, and are
  // answered so: what is read can be set again unchanged.
  config->SetHDMIOutputColor(1, VideoConfig::kWriteAlways);
  config->SetHDMIOutputDVI(4, VideoConfig::kWriteAlways);
  EXPECT_EQ(fCard->Key(532)[0] & 0xF, 5u);
  EXPECT_EQ(fCard->Key(560)[0] & 0xC, 4u);
  EXPECT_EQ(config->GetHDMIOutputDVI(), 4u);
  config->SetHDMIOutputDVI(config->GetHDMIOutputDVI(), VideoConfig::kWriteAlways);
  EXPECT_EQ(fCard->Key(532)[0] & 0xF, 5u);
  config->SetComponentAnalogFormat(12, VideoConfig::kWriteAlways);
  EXPECT_EQ(fCard->Key(516)[0] & 0x1C, 12u);
  EXPECT_EQ(fCard->Key(548)[0] & 0x1C, 12u);
  EXPECT_EQ(config->GetComponentAnalogFormat(), 12u);
  config->SetComponentAnalogFormat(config->GetComponentAnalogFormat(), VideoConfig::kWriteAlways);
  EXPECT_EQ(fCard->Key(516)[0] & 0x1C, 12u);

  Heard heard(config);
  config->Update();
  heard.fConfigChanged = 0;
  from = CommandCount();
  config->SetTimecodeSource(5, VideoConfig::kStoreOnly);
  EXPECT_EQ(config->GetTimecodeSource(), 5u);
  EXPECT_EQ(WritesOf(12, from), 0u);
  config->Update();
  EXPECT_EQ(heard.fConfigChanged, 1) << "a stored change is a change";
}

TEST_F(PCIVideoConfigTest, AValueTheDriverRefusedReachesTheCardAtTheNextWriteWhenChanged) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  // Another client holds the engine: the driver refuses this one's change
  // of the operation mode.
  PCIVideoServiceClient other(fService->Get(), nullptr, kUserClientTypeConfig);
  ASSERT_EQ(other.SetIsochPriority(20, u"Other"), 0u);
  const size_t from = CommandCount();
  config->SetOperationMode(0x40000000, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(fCard->Key(48)[0] & 0xC0000000u, 0u) << "refused";
  ASSERT_EQ(other.SetIsochPriority(0, u"Other"), 0u);
  ASSERT_EQ(config->SetIsochPriority(10), 0u);
  config->SetOperationMode(0x40000000, VideoConfig::kWriteWhenChanged);
  EXPECT_EQ(fCard->Key(48)[0] & 0xC0000000u, 0x40000000u) << "the same value, never written, goes now";
  EXPECT_GE(WritesOf(48, from), 1u);
}

TEST_F(PCIVideoConfigTest, AnotherConnectionsModeChangeAddsBit24AndItsSourceChangeBit22) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  Heard heard(config);
  config->Update();
  heard.fStatus.clear();
  PCIVideoServiceClient other(fService->Get(), nullptr, kUserClientTypeConfig);
  ASSERT_EQ(other.SetIsochPriority(20, u"Other"), 0u);
  uint32_t word = 0;
  ASSERT_TRUE(other.ReadQuadlet(48, word));
  auto heardBit = [&](unsigned long bit) {
    return Until([&] {
      config->Update();
      for (unsigned long status : heard.fStatus)
        if (status & bit) return true;
      return false;
    });
  };
  ASSERT_TRUE(other.WriteQuadlets(48, word | 0x40000000u, 0, 0, 0));
  ASSERT_TRUE(heardBit(VideoConfig::kStatusModeChanged));
  EXPECT_EQ(config->GetOperationMode(), 0x40000000u) << "the mirror follows";
  for (unsigned long status : heard.fStatus) EXPECT_EQ(status & PCIVideoConfig::kStatusInputSourceChanged, 0u);
  heard.fStatus.clear();
  ASSERT_TRUE(other.WriteQuadlets(48, (word | 0x40000000u) ^ 0x4, 0, 0, 0));
  ASSERT_TRUE(heardBit(PCIVideoConfig::kStatusInputSourceChanged));
  for (unsigned long status : heard.fStatus)
    EXPECT_EQ(status & VideoConfig::kStatusModeChanged, 0u) << "bit 24 only for the change that had it";
}

TEST_F(PCIVideoConfigTest, DetectedFormatsAndInputRatesDecode) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(config->SetIsochPriority(10), 0u);
  config->SetInputSource(5, VideoConfig::kWriteWhenChanged);
  Heard heard(config);
  config->Update();
  heard.fStatus.clear();
  uint32_t hz = 0;
  EXPECT_FALSE(config->GetSDIInputAudioRate(hz));
  // The driver tells every connection of a changed input status value
  // (a kind-3 message of the connection).
  PCIVideoUserClientNotificationMessage message{};
  message.kind = kPCIVideoNotifyValueChanged;
  message.value1 = PCIVideoConfig::kSDIInputStatus;
  message.value2 = 0x102;
  config->Notify(&message, sizeof message);
  config->Update();
  ASSERT_TRUE(config->GetSDIInputAudioRate(hz));
  EXPECT_EQ(hz, 44100u);
  EXPECT_FALSE(config->GetHDMIInputAudioRate(hz)) << "no audio present on HDMI";
  bool inputStatus = false;
  for (unsigned long status : heard.fStatus) inputStatus |= (status & PCIVideoConfig::kStatusInputStatusChanged) != 0;
  EXPECT_TRUE(inputStatus) << "the selected input is SDI";

  struct Case {
    uint32_t resolution, index;
    bool ok;
    uint32_t code;
  };
  const Case cases[] = {{0x500, 12, true, 0x3500}, {0x400, 12, true, 0x3400}, {0x400, 21, false, 0},
                        {0x400, 0, false, 0},       {0x400, 1, true, 0x3000},   {0x400, 2, true, 0x2100},
                        {0x400, 10, true, 0x7200},  {0x400, 14, true, 0x0300},  {0x400, 20, true, 0x1500}};
  for (const Case& c : cases) {
    config->GetPCIConfigMode()->SetResolutionCode(c.resolution);
    uint32_t code = 0;
    EXPECT_EQ(config->DecodeDetectedFormat(c.index, code), c.ok) << c.index;
    if (c.ok) {
      EXPECT_EQ(code, c.code) << c.index;
    }
  }
}

TEST_F(PCIVideoConfigTest, FormatDescriptionsAndRateValidation) {
  PlugCard("2");
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  struct Case {
    uint32_t code, flags;
    const char16_t* rate;
    const char16_t* text;
  };
  const Case cases[] = {{FourCC("v210"), 0x210, u"25", u"1080p 25 10-bit"},
                        {FourCC("2vuy"), 0x110, u"29.97", u"1080i 29.97 8-bit"},
                        {FourCC("2vuy"), 0x310, u"", u"1080PsF 8-bit"},
                        {FourCC("2vuy"), 0x008, u"59.94", u"720p 59.94 8-bit"},
                        {FourCC("v210"), 0x004, u"", u"486i 10-bit"}};
  for (const Case& c : cases) {
    const VideoFormat format(fConfig, c.code, c.flags);
    EXPECT_EQ(config->GetFormatDescription(format, UString(c.rate)), UString(c.text));
  }
  EXPECT_EQ(config->GetInputSourceName(6), UString(u"Composite (BNC)"));

  // The rate a resolution cannot carry is corrected as the word is applied.
  struct Rate {
    uint32_t resolution, code, applied;
  };
  const Rate rates[] = {{0x000, 0x2000, 0x3000}, {0x100, 0x4000, 0x2000}, {0x400, 0x1000, 0x3000},
                        {0x300, 0x6000, 0x3000}, {0x500, 0x7000, 0x4000}, {0x200, 0x7000, 0x7000}};
  ASSERT_EQ(config->SetIsochPriority(10), 0u);
  for (const Rate& r : rates) {
    // As a mode sets its format: under the global mutex, which the echo of
    // the previous word from the driver also takes.
    Orvanta::GlobalMutex::WithLock lock;
    auto* mode = config->GetPCIConfigMode();
    mode->SetResolutionCode(r.resolution);
    mode->SetFrameRateCode(r.code);
    mode->Apply();
    EXPECT_EQ(mode->GetFrameRateCode(), r.applied) << r.resolution;
    EXPECT_EQ(fCard->Key(48)[0] & 0x7F00, r.resolution | r.applied) << r.resolution;
  }
}

// The driver's frame-time record: result, last frame, its counter time,
// valid byte.
std::vector<uint8_t> FrameTimeReply(uint32_t frame, uint64_t time, bool valid) {
  std::vector<uint8_t> reply(20, 0);
  std::memcpy(reply.data() + 4, &frame, 4);
  std::memcpy(reply.data() + 8, &time, 8);
  reply[16] = valid ? 1 : 0;
  return reply;
}

TEST_F(PCIVideoConfigTest, AFrameTimeCountsOnFromTheDriversLastFrameAtTheModesRate) {
  PlugCard("2");
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_EQ(frequency.QuadPart, 10'000'000) << "the counter's own frequency";
  // No frame has run yet: the driver knows no frame time.
  EXPECT_EQ(config->GetFrameTime(110), 0u);

  ASSERT_EQ(config->SetIsochPriority(10), 0u);
  struct Case {
    uint32_t rateCode;
    uint32_t lastFrame;
    uint64_t lastTime;
    uint32_t frame;
    uint64_t time;
  };
  const Case cases[] = {
      {0x2000, 100, 5'000'000, 110, 9'000'000},                    // 25 fps: ten frames of 400000 ticks
      {0x2000, 100, 5'000'000, 100, 5'000'000},                    // the driver's own frame
      {0x2000, 100, 5'000'000, 95, 3'000'000},                     // a frame before it
      {0x2000, 7, uint64_t{1} << 40, 1007, (uint64_t{1} << 40) + 400'000'000},  // counter times past 32 bits
      {0x3000, 100, 5'000'000, 110, 8'336'670},                    // 29.97 fps, truncated
  };
  for (const Case& c : cases) {
    auto* mode = config->GetPCIConfigMode();
    if (mode->GetFrameRateCode() != c.rateCode || mode->GetResolutionCode() != 0x200) {
      {
        Orvanta::GlobalMutex::WithLock lock;
        mode->SetResolutionCode(0x200);  // 1080p carries every rate
        mode->SetFrameRateCode(c.rateCode);
        mode->Apply();
      }
      // The driver's echoes of the words written so far arrive first.
      StepSettled(2);
      ASSERT_EQ(mode->GetFrameRateCode(), c.rateCode);
    }
    AnswerInsteadOfTheDriver(kPCIVideoGetFrameTimeInfo, FrameTimeReply(c.lastFrame, c.lastTime, true));
    EXPECT_EQ(config->GetFrameTime(c.frame), c.time) << c.rateCode << " frame " << c.frame;
  }
  // A record without a valid frame time gives none.
  AnswerInsteadOfTheDriver(kPCIVideoGetFrameTimeInfo, FrameTimeReply(100, 5'000'000, false));
  EXPECT_EQ(config->GetFrameTime(110), 0u);
}

TEST_F(PCIVideoConfigTest, AConfigurationWithoutAnOpenConnectionIsNotMade) {
  PlugCard();
  VideoService missing(std::make_unique<PCIVideoServiceImpl>(fService->Get() + 99, 1, false, false));
  try {
    missing.CreateVideoConfig();
    ADD_FAILURE() << "made without a connection";
  } catch (unsigned long error) {
    EXPECT_EQ(error, 0x80004005ul);
  }
}

}  // namespace
