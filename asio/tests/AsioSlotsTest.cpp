// The driver's slots on the booted card: buffer creation's checks, channel
// names, rates now and deferred to the release, host monitoring, the time
// record and the card's events, and the card errors' results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asio/AsioDriver.h"
#include "asio/tests/AsioHostFixture.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"

namespace {

class AsioSlots : public AsioHostFixture {
 protected:
  IASIO* Signed(hardware::BreakoutBox::Model model = hardware::BreakoutBox::Model::kTrosk) {
    BootCard(true, model);
    IASIO* driver = NewDriver();
    EXPECT_EQ(driver->init(nullptr), ASIOTrue);
    return driver;
  }
  int32_t Frames(IASIO* driver) {
    int32_t frames = 0;
    EXPECT_EQ(driver->getBufferSize(nullptr, nullptr, &frames, nullptr), ASE_OK);
    return frames;
  }
  std::vector<int32_t> Messages() {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    return TheHost().messages;
  }
  static size_t Count(const std::vector<int32_t>& list, int32_t selector) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), selector));
  }
  std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
};

TEST_F(AsioSlots, CreateBuffersTakesOnlyTheOneSizeAndChannelsBelowTheCounts) {
  IASIO* driver = Signed();
  const int32_t frames = Frames(driver);
  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  struct Case {
    const char* what;
    ASIOBufferInfo info;
    int32_t frames;
  };
  for (const Case& c : {Case{"half the size", {ASIOTrue, 0, {}}, frames / 2},
                        Case{"one frame more", {ASIOFalse, 0, {}}, frames + 1},
                        Case{"the input count", {ASIOTrue, inputs, {}}, frames},
                        Case{"the output count", {ASIOFalse, outputs, {}}, frames},
                        Case{"a negative channel", {ASIOFalse, -1, {}}, frames}}) {
    ASIOBufferInfo info = c.info;
    EXPECT_EQ(driver->createBuffers(&info, 1, c.frames, Callbacks()), ASE_InvalidMode) << c.what;
    EXPECT_EQ(info.buffers[0], nullptr) << c.what;
  }
  // A size refused makes no record and does not start the client audio.
  EXPECT_EQ(sl::SLDriver::GetCardObject()->Streaming(), false);
  // The last channels are fine.
  ASIOBufferInfo last[2] = {{ASIOTrue, inputs - 1, {}}, {ASIOFalse, outputs - 1, {}}};
  EXPECT_EQ(driver->createBuffers(last, 2, frames, Callbacks()), ASE_OK);
  EXPECT_NE(last[0].buffers[0], nullptr);
  EXPECT_EQ(static_cast<int32_t*>(last[0].buffers[1]) - static_cast<int32_t*>(last[0].buffers[0]), frames);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  ReleaseOnTheClock(driver);
}

TEST_F(AsioSlots, ChannelNamesCarryTheCardsNamesAndTheirPlaceInTheBankCutTo31Characters) {
  IASIO* driver = Signed();
  StatusBlock s{};
  for (int32_t channel : {0, 1, 5}) {
    ASIOChannelInfo in{channel, ASIOTrue, 0, 0, 0, {}};
    ASSERT_EQ(driver->getChannelInfo(&in), ASE_OK);
    const uint32_t id = zarn::GetEnabledInputAt(&s, static_cast<uint32_t>(channel));
    char16_t name[64] = {};
    zarn::GetInputChannelName(&s, id, name, 64);
    const std::string expected = Narrow(name) + " " + std::to_string(zarn::GetChannelIndexInBank(&s, id) + 1);
    EXPECT_EQ(std::string(in.name), expected.substr(0, 31));
    EXPECT_EQ(in.isActive, ASIOTrue);
    EXPECT_EQ(in.type, ASIOSTInt32LSB);
    EXPECT_EQ(in.channelGroup, 0);
    ASIOChannelInfo out{channel, ASIOFalse, 0, 0, 0, {}};
    ASSERT_EQ(driver->getChannelInfo(&out), ASE_OK);
    const uint32_t outId = zarn::GetEnabledOutputAt(&s, static_cast<uint32_t>(channel));
    zarn::GetOutputChannelName(&s, outId, name, 64);
    const uint32_t pair = zarn::GetChannelIndexInBank(&s, outId) & ~1u;
    const std::string outExpected =
        Narrow(name) + " " + std::to_string(pair + 1) + "-" + std::to_string(pair + 2);
    EXPECT_EQ(std::string(out.name), outExpected.substr(0, 31));
  }
  ASSERT_EQ(s.code, 0u) << s.text;
  // Channel 5 sits in the third pair.
  ASIOChannelInfo five{5, ASIOFalse, 0, 0, 0, {}};
  driver->getChannelInfo(&five);
  EXPECT_NE(std::string(five.name).find(" 5-6"), std::string::npos) << five.name;
  ReleaseOnTheClock(driver);
}

TEST_F(AsioSlots, ANameOfMoreThan31CharactersIsCutAndTerminated) {
  // A self-describing box names its second bank: 30 characters, so its
  // inputs' names run to 32 with their number.
  hardware::BreakoutBox::Descriptor d;
  d.name = "Nanobox";
  d.bankKinds = {0, 127, 1};
  d.bankNames = {"", "Microphone Preamplifiers Bnk B", ""};
  d.channelCounts = {8, 4, 8};
  d.clockKinds = {0, 2, 1, 4, 6, 14};
  d.clockNames = {"", "", "", "", "", ""};
  const uint8_t bitmaps[8] = {0x7F, 0x7F, 0x3F, 0x00, 0x7F, 0x7F, 0x3F, 0x00};
  std::memcpy(d.bitmaps, bitmaps, 8);
  fCard = Card(4);
  fBox = std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kNano);
  fBox->SetDescriptor(d);
  fCard->PlugBox(0, fBox);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  // The card reads its boxes while a client is signed in.
  StatusBlock s{};
  const uint32_t reader = zarn::RegisterClient(&s, 1, ClientTarget{});
  Run(2500);
  zarn::UnregisterClient(&s, reader);
  // The named bank's first input, enabled.
  zarn::SetInputEnabled(&s, 8, 1, 0);
  ASSERT_EQ(s.code, 0u) << s.text;
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t position = -1;
  const uint32_t count = zarn::GetEnabledInputCount(&s);
  for (uint32_t i = 0; i < count && position < 0; ++i)
    if (zarn::GetEnabledInputAt(&s, i) == 8) position = static_cast<int32_t>(i);
  ASSERT_GE(position, 0);
  char16_t name[64] = {};
  zarn::GetInputChannelName(&s, 8, name, 64);
  ASSERT_EQ(Narrow(name), "Microphone Preamplifiers Bnk B");
  ASIOChannelInfo info{position, ASIOTrue, 0, 0, 0, {}};
  std::memset(info.name, 'x', sizeof info.name);
  ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
  EXPECT_EQ(std::string(info.name), "Microphone Preamplifiers Bnk B ");
  EXPECT_EQ(info.name[31], 0);
  ReleaseOnTheClock(driver);
}

TEST_F(AsioSlots, WithNoChannelEnabledGetChannelsAnswersNotPresent) {
  IASIO* driver = Signed();
  StatusBlock s{};
  const uint32_t inputs = zarn::GetInputChannelCount(&s), outputs = zarn::GetOutputChannelCount(&s);
  for (uint32_t c = 0; c < inputs; ++c) zarn::SetInputEnabled(&s, c, 0, 0);
  int32_t in = -1, out = -1;
  // Only outputs: fine.
  EXPECT_EQ(driver->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 0);
  for (uint32_t c = 0; c < outputs; ++c) zarn::SetOutputEnabled(&s, c, 0, 0);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_EQ(zarn::GetEnabledOutputCount(&s), 0u);
  EXPECT_EQ(driver->getChannels(&in, &out), ASE_NotPresent);
  ReleaseOnTheClock(driver);
}

TEST_F(AsioSlots, SampleRatesNowTheSameMultipleAndAnotherMultipleOnlyWhenTheHostLetsGo) {
  // A box that carries the double rate.
  IASIO* driver = Signed(hardware::BreakoutBox::Model::kTroskmk3);
  StatusBlock s{};
  const double current = zarn::GetSampleRate(&s);
  ASSERT_EQ(CreateBuffers(driver, 2, Frames(driver)), ASE_OK);
  const size_t resets = Count(Messages(), kAsioResetRequest);
  EXPECT_EQ(driver->setSampleRate(current), ASE_OK);
  EXPECT_EQ(Count(Messages(), kAsioResetRequest), resets);
  EXPECT_EQ(driver->canSampleRate(22050), ASE_NoClock);
  EXPECT_EQ(driver->setSampleRate(22050), ASE_NoClock);
  EXPECT_EQ(driver->canSampleRate(current), ASE_OK);
  // 44.1 and 48 kHz share a multiple: at once.
  const double other = current == 44100 ? 48000 : 44100;
  ASSERT_EQ(driver->setSampleRate(other), ASE_OK);
  EXPECT_EQ(zarn::GetSampleRate(&s), static_cast<uint32_t>(other));
  EXPECT_EQ(Count(Messages(), kAsioResetRequest), resets);
  // Another multiple waits for the release; meanwhile the pending rate and
  // the request again at every question.
  const double doubled = 2 * other;
  ASSERT_EQ(driver->canSampleRate(doubled), ASE_OK) << "the box carries the double rate";
  ASSERT_EQ(driver->setSampleRate(doubled), ASE_OK);
  EXPECT_EQ(Count(Messages(), kAsioResetRequest), resets + 1);
  EXPECT_EQ(zarn::GetSampleRate(&s), static_cast<uint32_t>(other));
  ASIOSampleRate asked = 0;
  ASSERT_EQ(driver->getSampleRate(&asked), ASE_OK);
  EXPECT_EQ(asked, doubled);
  EXPECT_EQ(Count(Messages(), kAsioResetRequest), resets + 2);
  driver->disposeBuffers();
  ReleaseOnTheClock(driver);
  EXPECT_EQ(zarn::GetSampleRate(&s), static_cast<uint32_t>(doubled));
  ASSERT_EQ(s.code, 0u) << s.text;
}

TEST_F(AsioSlots, HostMonitoringTakesTheMonitorsOverAndWritesTheWholeOutputField) {
  IASIO* driver = Signed();
  ASSERT_EQ(CreateBuffers(driver, 2, Frames(driver)), ASE_OK);
  StatusBlock s{};
  // Off before the takeover: nothing.
  ASIOInputMonitor off{0, 1, 0x20000000, ASIOFalse, 0x40000000};
  EXPECT_EQ(driver->future(kAsioSetInputMonitor, &off), ASE_SUCCESS);
  EXPECT_EQ(zarn::GetMonitorTakeover(&s), 0u);
  ASIOInputMonitor all{-1, 0, 0, ASIOTrue, 0};
  EXPECT_EQ(driver->future(kAsioSetInputMonitor, &all), ASE_SUCCESS);
  EXPECT_EQ(zarn::GetMonitorTakeover(&s), 0u);
  ASIOInputMonitor on{1, 1, 0x20000000, ASIOTrue, 0x40000000};
  ASSERT_EQ(driver->future(kAsioSetInputMonitor, &on), ASE_SUCCESS);
  EXPECT_EQ(zarn::GetMonitorTakeover(&s), 1u);
  uint8_t block[7] = {};
  uint32_t active = 0, enabled = 0;
  const uint32_t input = zarn::GetEnabledInputAt(&s, 1);
  zarn::GetInputInfo(&s, input, &active, &enabled, block, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  int32_t output = 0;
  std::memcpy(&output, block + 1, 4);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(output, static_cast<int32_t>(zarn::GetEnabledOutputAt(&s, 1)));
  EXPECT_EQ(block[5], 128);
  EXPECT_EQ(block[6], 64);
  // Positions beyond the created buffers.
  ASIOInputMonitor beyond{2, 0, 0, ASIOTrue, 0};
  EXPECT_EQ(driver->future(kAsioSetInputMonitor, &beyond), ASE_InvalidParameter);
  ASIOInputMonitor noOutput{0, 2, 0, ASIOTrue, 0};
  EXPECT_EQ(driver->future(kAsioSetInputMonitor, &noOutput), ASE_InvalidParameter);
  EXPECT_EQ(driver->future(kAsioSetInputMonitor, nullptr), ASE_SUCCESS);
  for (int32_t selector : {kAsioEnableTimeCodeRead, kAsioDisableTimeCodeRead, kAsioCanInputMonitor, kAsioCanTimeInfo,
                           kAsioCanTimeCode})
    EXPECT_EQ(driver->future(selector, nullptr), ASE_SUCCESS) << selector;
  EXPECT_EQ(driver->future(kAsioTransport, nullptr), ASE_InvalidParameter);
  driver->disposeBuffers();
  ReleaseOnTheClock(driver);
  // The release gives the monitors back.
  EXPECT_EQ(zarn::GetMonitorTakeover(&s), 0u);
}

TEST(AsioMonitorBytes, GainsAndPansMapToTheCardsBytes) {
  struct Case {
    int32_t gain, pan;
    uint8_t gainByte, panByte;
  };
  for (const Case& c : {Case{0x20000000, 0x40000000, 128, 64}, Case{0x7FFFFFFF, 0, 128, 0},
                        Case{0, 0x7FFFFFFF, 1, 128}, Case{0x1FFFFFFF, 0x40000000, 128, 64},
                        Case{0x08000000, 0x20000000, 64, 32}, Case{0x20000000, static_cast<int32_t>(0x80000000u), 0, 64},
                        Case{0, static_cast<int32_t>(0x80000000u), 0, 64}}) {
    uint8_t gain = 0xEE, pan = 0xEE;
    zarnasio::AsioDriver::MonitorBytes(c.gain, c.pan, &gain, &pan);
    EXPECT_EQ(gain, c.gainByte) << std::hex << c.gain << " " << c.pan;
    EXPECT_EQ(pan, c.panByte) << std::hex << c.gain << " " << c.pan;
  }
}

TEST(AsioDriverErrors, CardErrorsMapToStreamResults) {
  struct Case {
    int32_t code;
    ASIOError result;
  };
  for (const Case& c : {Case{2, ASE_InvalidParameter}, Case{10, ASE_InvalidParameter}, Case{14, ASE_InvalidParameter},
                        Case{3, ASE_InvalidMode}, Case{4, ASE_InvalidMode}, Case{7, ASE_InvalidMode},
                        Case{8, ASE_InvalidMode}, Case{11, ASE_InvalidMode}, Case{15, ASE_InvalidMode},
                        Case{16, ASE_NoMemory}, Case{1, ASE_NotPresent}, Case{5, ASE_NotPresent},
                        Case{17, ASE_NotPresent}, Case{99, ASE_NotPresent}})
    EXPECT_EQ(zarnasio::AsioDriver::MapDriverError(c.code), c.result) << c.code;
}

TEST_F(AsioSlots, ASignedOutDriverAnswersNotPresentFromTheSlotsThatNeedTheCard) {
  BootCard();
  IASIO* driver = NewDriver();
  int32_t a = 0, b = 0;
  ASIOSampleRate rate = 0;
  ASIOChannelInfo info{0, ASIOTrue, 0, 0, 0, {}};
  EXPECT_EQ(driver->getChannels(&a, &b), ASE_NotPresent);
  EXPECT_EQ(driver->getLatencies(&a, &b), ASE_NotPresent);
  EXPECT_EQ(driver->getBufferSize(&a, &a, &a, &a), ASE_NotPresent);
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_NotPresent);
  EXPECT_EQ(driver->setSampleRate(44100), ASE_NotPresent);
  EXPECT_EQ(driver->canSampleRate(44100), ASE_NotPresent);
  EXPECT_EQ(driver->getChannelInfo(&info), ASE_NotPresent);
  EXPECT_EQ(driver->start(), ASE_NotPresent);
  EXPECT_EQ(driver->controlPanel(), ASE_NotPresent);
  EXPECT_EQ(driver->future(kAsioCanTimeCode, nullptr), ASE_NotPresent);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->setClockSource(3), ASE_OK);
  ReleaseOnTheClock(driver);
}

TEST_F(AsioSlots, OneClockSourceNamedAfterTheCardsCurrentSource) {
  IASIO* driver = Signed();
  ASIOClockSource clocks[4] = {};
  int32_t count = 4;
  ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clocks[0].index, 0);
  EXPECT_EQ(clocks[0].associatedChannel, -1);
  EXPECT_EQ(clocks[0].associatedGroup, -1);
  EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
  StatusBlock s{};
  char16_t model[64] = {};
  zarn::GetCardModelName(&s, model, 64);
  EXPECT_EQ(std::string(clocks[0].name), (Narrow(model) + ": Internal").substr(0, 31));
  EXPECT_EQ(driver->setClockSource(2), ASE_OK);
  EXPECT_EQ(zarn::GetClockSource(&s), 0u);
  ReleaseOnTheClock(driver);
}

}  // namespace
