// The PCI video device's stream driver on a booted machine with a
// simulated card: its unknown and interfaces, the driver without a card,
// the card's channels, buffers and latencies, the buffer set-up and its
// refusals, which host half outputReady moves, the mix matrix, the
// connection's notifications, the period's time record, a stream on the
// machine clock, and A/V sync: outputs silenced while the delay lines
// fill, the count towards a target and the output delayed by exactly the
// counted samples, and the exports that act only on a live driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "asio/kit/KitModule.h"
#include "asio/pcivideo/AVSyncDelayLine.h"
#include "asio/pcivideo/AVSyncExports.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"
#include "video/lib/pci/PCIVideoAudioClient.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using zarnasio::PCIVideoASIO;

namespace {

// The host: what its callbacks were told.
struct Host {
  std::mutex lock;
  // A host that plays: each switch fills its half of output 0 with the
  // value and calls outputReady.
  IASIO* player = nullptr;
  int32_t* output[2] = {nullptr, nullptr};
  uint32_t frames = 0;
  int32_t value = 0;
  int32_t timeInfoAnswer = 1;
  std::vector<int32_t> switches;
  std::vector<ASIOBool> directs;
  std::vector<ASIOTime> times;
  std::vector<int32_t> messages;
  std::vector<double> rates;
};

Host& TheHost() {
  static Host host;
  return host;
}

void BufferSwitch(int32_t index, ASIOBool direct) {
  Host& host = TheHost();
  {
    std::lock_guard<std::mutex> hold(host.lock);
    host.switches.push_back(index);
    host.directs.push_back(direct);
  }
  if (host.player && host.output[index & 1]) {
    std::fill(host.output[index & 1], host.output[index & 1] + host.frames, host.value);
    host.player->outputReady();
  }
}

ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool direct) {
  std::lock_guard<std::mutex> hold(TheHost().lock);
  TheHost().switches.push_back(index);
  TheHost().directs.push_back(direct);
  TheHost().times.push_back(*time);
  return time;
}

void RateDidChange(ASIOSampleRate rate) { TheHost().rates.push_back(rate); }

int32_t Message(int32_t selector, int32_t, void*, double*) {
  if (selector == kAsioSupportsTimeInfo) return TheHost().timeInfoAnswer;
  TheHost().messages.push_back(selector);
  return 0;
}

ASIOCallbacks gCallbacks = {&BufferSwitch, &RateDidChange, &Message, &BufferSwitchTimeInfo};

size_t Count(const std::vector<int32_t>& messages, int32_t selector) {
  size_t n = 0;
  for (int32_t m : messages) n += m == selector;
  return n;
}

// A property notification as the connection hands it on.
PCIVideoUserClientNotificationMessage Notification(uint32_t property, uint64_t value) {
  PCIVideoUserClientNotificationMessage message{};
  message.kind = property;
  message.value2 = value;
  return message;
}

class PCIVideoDriverTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    Host& host = TheHost();
    host.player = nullptr;
    host.output[0] = host.output[1] = nullptr;
    host.timeInfoAnswer = 1;
    host.switches.clear();
    host.directs.clear();
    host.times.clear();
    host.messages.clear();
    host.rates.clear();
  }
  void TearDown() override {
    TheHost().player = nullptr;
    if (fDriver) fDriver->Release();
    fDriver = nullptr;
    EXPECT_EQ(zarnkit::CanUnloadNow(), S_OK) << "a driver object was left alive";
    PCIVideoFixture::TearDown();
  }
  // A driver as the class table makes it, initialised, on a card when
  // `card`.
  PCIVideoASIO& NewDriver(bool card = true) {
    if (card) PlugCard();
    IUnknown* unknown = PCIVideoASIO::Create(nullptr);
    void* object = nullptr;
    EXPECT_EQ(unknown->QueryInterface(zarnasio::kPCIVideoClassID, &object), S_OK);
    fDriver = static_cast<IASIO*>(object);
    EXPECT_EQ(fDriver->init(nullptr), ASIOTrue);
    return *static_cast<PCIVideoASIO*>(fDriver);
  }
  // Buffers for every input and output of the card, the host's callbacks.
  ASIOError CreateAll(PCIVideoASIO& driver, int32_t frames = 0) {
    int32_t inputs = 0, outputs = 0;
    driver.getChannels(&inputs, &outputs);
    fInfos.clear();
    for (int32_t i = 0; i < inputs; ++i) fInfos.push_back({ASIOTrue, i, {nullptr, nullptr}});
    for (int32_t o = 0; o < outputs; ++o) fInfos.push_back({ASIOFalse, o, {nullptr, nullptr}});
    return driver.createBuffers(fInfos.data(), static_cast<int32_t>(fInfos.size()),
                                frames ? frames : static_cast<int32_t>(driver.BufferFrames()), &gCallbacks);
  }
  // One period of the connection with its half index and device clock.
  static void Period(PCIVideoASIO& driver, uint32_t half, uint32_t clock = 0) {
    PCIAudioPositionRecord record{};
    record.readyHalf = half;
    record.deviceClock = clock;
    driver.BufferReady(driver.AudioClient(), &record);
  }
  // Output o's host double buffer and its area in the card's block.
  int32_t* HostBuffer(int32_t o) {
    for (const ASIOBufferInfo& info : fInfos)
      if (!info.isInput && info.channelNum == o) return static_cast<int32_t*>(info.buffers[0]);
    return nullptr;
  }
  static int32_t* CardArea(PCIVideoASIO& driver, int32_t o) {
    int32_t inputs = 0, outputs = 0;
    driver.getChannels(&inputs, &outputs);
    return reinterpret_cast<int32_t*>(driver.AudioBlock()) + size_t(inputs + o) * driver.BufferFrames() * 2;
  }

  IASIO* fDriver = nullptr;
  std::vector<ASIOBufferInfo> fInfos;
};

TEST_F(PCIVideoDriverTest, TheUnknownAnswersBothInterfacesWithOneCount) {
  EXPECT_EQ(IsASIOInUse(), 0);
  IUnknown* unknown = PCIVideoASIO::Create(nullptr);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->AddRef(), 1u) << "created without a reference";
  EXPECT_EQ(IsASIOInUse(), 1);
  EXPECT_EQ(zarnkit::CanUnloadNow(), S_FALSE);
  void* asio = nullptr;
  void* extensions = nullptr;
  ASSERT_EQ(unknown->QueryInterface(zarnasio::kPCIVideoClassID, &asio), S_OK);
  ASSERT_EQ(static_cast<IASIO*>(asio)->QueryInterface(zarnasio::kASIOExtensionsID, &extensions), S_OK);
  auto* driver = static_cast<IASIO*>(asio);
  auto* more = static_cast<ZARNAsio::ASIOExtensions*>(extensions);
  EXPECT_EQ(static_cast<PCIVideoASIO*>(driver), static_cast<PCIVideoASIO*>(more)) << "one object";
  EXPECT_EQ(static_cast<PCIVideoASIO*>(driver)->ObjectName(), std::string("PCIVideoASIO"));
  EXPECT_EQ(more->AddRef(), 4u);
  EXPECT_EQ(driver->Release(), 3u);
  void* self = nullptr;
  ASSERT_EQ(more->QueryInterface(IID_IUnknown, &self), S_OK);
  EXPECT_EQ(self, unknown);
  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(more->Release(), 2u);
  EXPECT_EQ(more->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u) << "the last release destroys the driver";
  EXPECT_EQ(zarnkit::CanUnloadNow(), S_OK);
  EXPECT_EQ(IsASIOInUse(), 0);
}

TEST_F(PCIVideoDriverTest, WithoutACardTheDriverStaysLoadedAndAnswersNotPresent) {
  PCIVideoASIO& driver = NewDriver(false);
  EXPECT_EQ(driver.AudioClient(), nullptr);
  int32_t inputs = 0, outputs = 0;
  EXPECT_EQ(driver.getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(outputs, 1);
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
  EXPECT_EQ(driver.getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
  EXPECT_EQ((std::vector<int32_t>{minimum, maximum, preferred, granularity}), (std::vector<int32_t>{1, 1, 1, 0}));
  EXPECT_EQ(CreateAll(driver), ASE_NotPresent);
  EXPECT_EQ(driver.start(), ASE_NotPresent);
  EXPECT_EQ(driver.stop(), ASE_OK);
  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver.getSampleRate(&rate), ASE_NotPresent);
  EXPECT_EQ(driver.setSampleRate(48000), ASE_NotPresent);
  ASIOChannelInfo info{};
  info.isInput = ASIOTrue;
  EXPECT_EQ(driver.getChannelInfo(&info), ASE_NotPresent);
  info.channel = 1;
  EXPECT_EQ(driver.getChannelInfo(&info), ASE_InvalidParameter);
  const float gains[4] = {1, 0, 0, 1};
  EXPECT_EQ(driver.SetMixMatrix(2, 2, gains), ASE_NotPresent);
  char error[124] = {'x'};
  driver.getErrorMessage(error);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(driver.future(kAsioCanTimeInfo, nullptr), ASE_NotPresent);
  EXPECT_EQ(driver.setClockSource(3), ASE_OK);
  ASIOClockSource clock{};
  int32_t clocks = 0;
  EXPECT_EQ(driver.getClockSources(&clock, &clocks), ASE_OK);
  EXPECT_EQ(clocks, 1);
  EXPECT_STREQ(clock.name, "Video");
  EXPECT_EQ(clock.associatedChannel, -1);
  EXPECT_EQ(clock.isCurrentSource, ASIOTrue);
  // The exports reach the driver all the same and change nothing that
  // needs the card.
  EnableASIOAVSyncDelay(1);
  EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncEnabled);
  OverrideASIOSampleRate(44100);
  EXPECT_TRUE(TheHost().rates.empty());
}

TEST_F(PCIVideoDriverTest, TheCardsChannelsBuffersRatesAndLatencies) {
  PCIVideoASIO& driver = NewDriver();
  PCIVideoAudioClient* client = driver.AudioClient();
  ASSERT_NE(client, nullptr);
  uint32_t frames = 0, inLatency = 0, outLatency = 0;
  ASSERT_TRUE(client->GetProperty(6, frames));
  ASSERT_TRUE(client->GetProperty(7, inLatency));
  ASSERT_TRUE(client->GetProperty(8, outLatency));
  ASSERT_GT(frames, 1u);
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
  driver.getBufferSize(&minimum, &maximum, &preferred, &granularity);
  EXPECT_EQ((std::vector<int32_t>{minimum, maximum, preferred, granularity}),
            (std::vector<int32_t>{int32_t(frames), int32_t(frames), int32_t(frames), 0}));
  int32_t in = 0, out = 0;
  driver.getLatencies(&in, &out);
  EXPECT_EQ(in, int32_t(inLatency + frames));
  EXPECT_EQ(out, int32_t(outLatency + 2 * frames));
  int32_t inputs = 0, outputs = 0;
  driver.getChannels(&inputs, &outputs);
  EXPECT_EQ(uint32_t(inputs), client->GetNumberOfInputs());
  EXPECT_EQ(uint32_t(outputs), client->GetNumberOfOutputs());
  ASSERT_GE(outputs, 2);

  // Rates: the four the card runs at; a change goes to the card.
  for (double r : {44100.0, 48000.0, 88200.0, 96000.0}) EXPECT_EQ(driver.canSampleRate(r), ASE_OK) << r;
  for (double r : {32000.0, 48000.5, 192000.0, 0.0}) EXPECT_EQ(driver.canSampleRate(r), ASE_NoClock) << r;
  EXPECT_EQ(driver.setSampleRate(32000), ASE_NoClock);
  ASIOSampleRate rate = 0;
  ASSERT_EQ(driver.getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, client->GetSampleRate());
  EXPECT_EQ(driver.setSampleRate(rate), ASE_OK) << "the current rate";
  EXPECT_EQ(driver.TimeRecord().timeInfo.flags & kSampleRateChanged, 0u) << "nothing changed";
  const double other = rate == 48000 ? 44100 : 48000;
  ASIOError set = ASE_NotPresent;
  RunStepping([&] { set = driver.setSampleRate(other); });
  ASSERT_EQ(set, ASE_OK);
  EXPECT_EQ(client->GetSampleRate(), uint32_t(other));
  EXPECT_EQ(driver.TimeRecord().timeInfo.sampleRate, other);
  EXPECT_EQ(driver.TimeRecord().timeInfo.flags & 0x14u, 0x14u);

  // Names: inputs one by one, outputs by pairs, from the card's names.
  ASIOChannelInfo info{};
  info.isInput = ASIOTrue;
  info.channel = 0;
  ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
  char name[64] = {};
  uint32_t number = 0;
  ASSERT_TRUE(client->GetChannelInfo(true, 0, name, 30, number));
  EXPECT_EQ(std::string(info.name), std::string(name) + " " + std::to_string(number + 1));
  EXPECT_EQ(info.type, ASIOSTInt32LSB);
  EXPECT_EQ(info.isActive, ASIOFalse);
  info.isInput = ASIOFalse;
  info.channel = 1;
  ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
  ASSERT_TRUE(client->GetChannelInfo(false, 0, name, 28, number));
  EXPECT_EQ(std::string(info.name),
            std::string(name) + " " + std::to_string(number + 1) + "-" + std::to_string(number + 2));
  EXPECT_LE(std::strlen(info.name), 31u);
  for (int32_t bad : {-1, outputs}) {
    info.channel = bad;
    EXPECT_EQ(driver.getChannelInfo(&info), ASE_InvalidParameter) << bad;
  }
}

TEST_F(PCIVideoDriverTest, BuffersAreMadeOnlyForTheCardsFramesAndChannels) {
  PCIVideoASIO& driver = NewDriver();
  const auto frames = int32_t(driver.BufferFrames());
  for (int32_t wrong : {frames - 1, frames + 1, frames * 2}) {
    EXPECT_EQ(CreateAll(driver, wrong), ASE_InvalidParameter) << wrong;
    EXPECT_EQ(driver.AudioClient()->GetBuffer(), nullptr) << "nothing made";
  }
  int32_t inputs = 0, outputs = 0;
  driver.getChannels(&inputs, &outputs);
  // A channel outside the card's undoes the whole call.
  const struct {
    ASIOBool isInput;
    int32_t channel;
  } bad[] = {{ASIOTrue, inputs}, {ASIOFalse, outputs}, {ASIOTrue, -1}, {ASIOFalse, -1}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.channel);
    ASIOBufferInfo infos[2] = {{ASIOFalse, 0, {nullptr, nullptr}}, {b.isInput, b.channel, {nullptr, nullptr}}};
    EXPECT_EQ(driver.createBuffers(infos, 2, frames, &gCallbacks), ASE_InvalidParameter);
    EXPECT_EQ(driver.AudioClient()->GetBuffer(), nullptr);
    EXPECT_TRUE(driver.Outputs().empty());
    EXPECT_EQ(driver.start(), ASE_InvalidMode) << "no host callbacks kept";
  }

  EXPECT_EQ(driver.start(), ASE_InvalidMode) << "before createBuffers";
  ASIOBufferInfo infos[3] = {{ASIOTrue, 1, {nullptr, nullptr}}, {ASIOFalse, 0, {nullptr, nullptr}},
                             {ASIOFalse, 1, {nullptr, nullptr}}};
  ASSERT_EQ(driver.createBuffers(infos, 3, frames, &gCallbacks), ASE_OK);
  uint8_t* block = driver.AudioClient()->GetBuffer();
  ASSERT_NE(block, nullptr);
  // Inputs in the block itself; outputs in the driver's double buffers.
  EXPECT_EQ(infos[0].buffers[0], block + 1 * frames * 8);
  EXPECT_EQ(infos[0].buffers[1], block + 1 * frames * 8 + frames * 4);
  ASSERT_EQ(driver.Outputs().size(), size_t(outputs));
  EXPECT_EQ(infos[1].buffers[0], driver.Outputs()[0].doubleBuffer.get());
  EXPECT_EQ(static_cast<int32_t*>(infos[2].buffers[1]), driver.Outputs()[1].doubleBuffer.get() + frames);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(driver.Outputs()[1].cardOutput), block + (inputs + 1) * frames * 8);
  if (outputs > 2) {
    EXPECT_EQ(driver.Outputs()[2].doubleBuffer, nullptr) << "not asked for";
  }
  uint32_t mask = 0;
  ASSERT_TRUE(driver.AudioClient()->GetProperty(2, mask));
  EXPECT_EQ(mask, 0x2u) << "input 1";
  ASSERT_TRUE(driver.AudioClient()->GetProperty(3, mask));
  EXPECT_EQ(mask, 0x3u) << "outputs 0 and 1";
  ASIOChannelInfo info{};
  info.isInput = ASIOTrue;
  info.channel = 1;
  driver.getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOTrue);
  info.channel = 0;
  driver.getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOFalse);

  ASSERT_EQ(driver.start(), ASE_OK);
  EXPECT_EQ(driver.start(), ASE_InvalidMode) << "already started";
  EXPECT_TRUE(driver.AudioClient()->IsRunning());
  EXPECT_EQ(driver.disposeBuffers(), ASE_OK);
  EXPECT_FALSE(driver.AudioClient()->IsRunning());
  EXPECT_EQ(driver.AudioClient()->GetBuffer(), nullptr);
  EXPECT_TRUE(driver.Outputs().empty());
  info.channel = 1;
  driver.getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOFalse);
}

// After a period with index i the host has written half i; the half it
// wrote the period before (the other) goes to the card, into the same half
// of the output's area.
TEST_F(PCIVideoDriverTest, OutputReadyMovesTheHalfOtherThanTheLatestPeriods) {
  PCIVideoASIO& driver = NewDriver();
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  ASSERT_EQ(driver.start(), ASE_OK);
  const uint32_t frames = driver.BufferFrames();
  const struct {
    uint32_t index;
    uint32_t movedHalf;
  } cases[] = {{1, 0}, {0, 1}, {1, 0}};
  int32_t outputs = 0;
  driver.getChannels(nullptr, &outputs);
  int32_t stamp = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<std::vector<int32_t>> written(outputs);
    for (int32_t o = 0; o < outputs; ++o) {
      int32_t* host = HostBuffer(o);
      int32_t* card = CardArea(driver, o);
      for (uint32_t k = 0; k < 2 * frames; ++k) {
        host[k] = stamp++;
        card[k] = -7;
      }
      written[o].assign(host, host + 2 * frames);
    }
    Period(driver, c.index);
    ASSERT_EQ(driver.outputReady(), ASE_OK);
    for (int32_t o = 0; o < outputs; ++o) {
      const int32_t* card = CardArea(driver, o);
      for (uint32_t k = 0; k < frames; ++k) {
        ASSERT_EQ(card[c.movedHalf * frames + k], written[o][c.movedHalf * frames + k]) << o << " " << k;
        ASSERT_EQ(card[(1 - c.movedHalf) * frames + k], -7) << "the other half is left";
      }
    }
  }
  EXPECT_EQ(TheHost().switches, (std::vector<int32_t>{1, 0, 1}));
}

TEST_F(PCIVideoDriverTest, TheMixMatrixGoesToTheCardInFixedPointOnlyWithin16By16) {
  PCIVideoASIO& driver = NewDriver();
  PCIVideoAudioClient* client = driver.AudioClient();
  uint32_t mode = 0;
  ASSERT_TRUE(client->GetProperty(9, mode));
  ASSERT_NE(mode, 3u);
  std::vector<float> gains(17 * 17, 0.5f);
  const struct {
    int32_t a, b;
  } refused[] = {{17, 2}, {2, 17}, {17, 17}, {-1, 2}};
  for (const auto& r : refused) {
    EXPECT_EQ(driver.SetMixMatrix(r.a, r.b, gains.data()), ASE_InvalidParameter) << r.a << "x" << r.b;
    uint32_t now = 0;
    ASSERT_TRUE(client->GetProperty(9, now));
    EXPECT_EQ(now, mode) << "the card was not asked";
  }
  int32_t inputs = 0, outputs = 0;
  driver.getChannels(&inputs, &outputs);
  EXPECT_EQ(driver.SetMixMatrix(std::min(inputs, 16), std::min(outputs, 16), gains.data()), ASE_OK);
  ASSERT_TRUE(client->GetProperty(9, mode));
  EXPECT_EQ(mode, 3u) << "the card took the matrix";
}

TEST_F(PCIVideoDriverTest, PropertyNotificationsAskTheHostForAResetOnlyWhenSomethingChanged) {
  PCIVideoASIO& driver = NewDriver();
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  const double rate = driver.TimeRecord().timeInfo.sampleRate;
  ASSERT_GT(rate, 0);
  const double other = rate == 48000 ? 96000 : 48000;
  const struct {
    uint32_t property;
    uint64_t value;
    uint32_t size;
    size_t resets;
    std::vector<double> rates;
  } cases[] = {
      {8, uint64_t(rate), 32, 0, {}},  // the current rate
      {7, 0, 32, 1, {}},               // the configuration changed
      {8, uint64_t(other), 31, 0, {}}, // not a property record
      {3, uint64_t(other), 32, 0, {}}, // not a property id
      {8, uint64_t(other), 32, 1, {other}},
      {8, uint64_t(other), 32, 0, {}},  // now the current one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    TheHost().messages.clear();
    TheHost().rates.clear();
    const auto message = Notification(c.property, c.value);
    driver.Notify(&message, c.size);
    EXPECT_EQ(Count(TheHost().messages, kAsioResetRequest), c.resets);
    EXPECT_EQ(TheHost().rates, c.rates);
  }
  EXPECT_EQ(driver.TimeRecord().timeInfo.sampleRate, other);
  EXPECT_EQ(driver.TimeRecord().timeInfo.flags & 0x14u, 0x14u);
  // Without host callbacks no host call is made.
  driver.disposeBuffers();
  TheHost().messages.clear();
  const auto message = Notification(7, 0);
  driver.Notify(&message, 32);
  EXPECT_TRUE(TheHost().messages.empty());
}

// The time record's system time: with the extended answer from the
// device's clock in performance-counter ticks, else the period's
// milliseconds in nanoseconds; a muted driver ignores periods entirely.
TEST_F(PCIVideoDriverTest, ThePeriodsTimeRecordAndTheMute) {
  const struct {
    int32_t answer;
    bool timeInfo;
    bool extended;
  } hosts[] = {{0, false, false}, {1, true, false}, {('Z' << 24) | ('A' << 16) | ('R' << 8) | 'N', true, true}};
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.answer);
    TheHost().timeInfoAnswer = h.answer;
    TheHost().switches.clear();
    TheHost().times.clear();
    TheHost().directs.clear();
    PCIVideoASIO& driver = NewDriver(fDriver == nullptr && !fCard);
    ASSERT_EQ(CreateAll(driver), ASE_OK);
    Period(driver, 1);
    EXPECT_TRUE(TheHost().switches.empty()) << "not started";
    ASSERT_EQ(driver.start(), ASE_OK);
    platform::Clock::AdvanceMs(7);
    PCIAudioPositionRecord record{};
    record.readyHalf = 1;
    record.deviceClock = 0x00000100;
    record.value = 5'000'000;
    record.last = 0xFFFFFF00;  // 0x200 device ticks before, across the wrap
    driver.BufferReady(driver.AudioClient(), &record);
    driver.BufferReady(nullptr, &record);  // not the driver's connection
    MuteCallbacksForASIOAVSyncDelay(0x201);  // low 8 bits: muted
    driver.BufferReady(driver.AudioClient(), &record);
    MuteCallbacksForASIOAVSyncDelay(0x200);
    record.readyHalf = 0;
    driver.BufferReady(driver.AudioClient(), &record);
    EXPECT_EQ(TheHost().switches, (std::vector<int32_t>{1, 0}));
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    driver.getSamplePosition(&position, &stamp);
    EXPECT_EQ(position.lo, 2 * driver.BufferFrames());
    EXPECT_EQ((uint64_t(stamp.hi) << 32 | stamp.lo), uint64_t(timeGetTime()) * 1'000'000);
    if (!h.timeInfo) {
      EXPECT_TRUE(TheHost().times.empty());
      EXPECT_EQ(TheHost().directs, (std::vector<ASIOBool>{ASIOTrue, ASIOTrue}));
    } else {
      ASSERT_EQ(TheHost().times.size(), 2u);
      EXPECT_EQ(TheHost().directs, (std::vector<ASIOBool>{ASIOFalse, ASIOFalse}));
      const ASIOTime& t = TheHost().times[1];
      EXPECT_EQ(t.timeInfo.samplePosition.lo, 2 * driver.BufferFrames());
      EXPECT_EQ(t.timeInfo.flags & 3u, 3u);
      const uint64_t system = uint64_t(t.timeInfo.systemTime.hi) << 32 | t.timeInfo.systemTime.lo;
      if (h.extended) {
        const double expected = 5'000'000 + 0x200 * (double(frequency.QuadPart) / 120'000'000.0);
        EXPECT_NEAR(double(system), expected, 1.0);
      } else {
        EXPECT_EQ(system, uint64_t(timeGetTime()) * 1'000'000);
      }
    }
    fDriver->Release();
    fDriver = nullptr;
  }
}

// The driver on the machine clock: the card's halves reach the host one
// by one through the connection's buffer thread.
TEST_F(PCIVideoDriverTest, AStreamOnTheMachineClockSwitchesTheHostEveryHalf) {
  PCIVideoASIO& driver = NewDriver();
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  ASSERT_EQ(driver.start(), ASE_OK);
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard<std::mutex> hold(TheHost().lock);
      if (TheHost().switches.size() >= 8) break;
    }
    Step(2, 1);
  }
  driver.stop();
  std::lock_guard<std::mutex> hold(TheHost().lock);
  const std::vector<int32_t> switches = TheHost().switches;
  ASSERT_GE(switches.size(), 8u);
  for (int32_t index : switches) EXPECT_TRUE(index == 0 || index == 1) << index;
  EXPECT_NE(std::count(switches.begin(), switches.end(), 0), 0) << "both halves come";
  EXPECT_NE(std::count(switches.begin(), switches.end(), 1), 0);
  ASIOSamples position{};
  driver.getSamplePosition(&position, nullptr);
  EXPECT_EQ(position.lo, switches.size() * driver.BufferFrames());
}

// What the host plays reaches the card's output; while A/V sync fills its
// delay lines the card plays silence.
TEST_F(PCIVideoDriverTest, TheHostsOutputReachesTheCardAndAVSyncSilencesIt) {
  PCIVideoASIO& driver = NewDriver();
  TheHost().timeInfoAnswer = 0;  // the plain buffer switch
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  Host& host = TheHost();
  host.frames = driver.BufferFrames();
  host.output[0] = HostBuffer(0);
  host.output[1] = HostBuffer(0) + host.frames;
  host.value = 0x12345600;
  host.player = fDriver;
  ASSERT_EQ(driver.start(), ASE_OK);
  auto stream = [&](size_t switches) {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> hold(host.lock);
        if (host.switches.size() >= switches) return;
      }
      Step(2, 1);
    }
  };
  stream(30);
  // The card channel output 0 is on: the one that played the value.
  const int32_t played = host.value >> 8;
  int channel = -1;
  size_t heard = 0;
  for (uint32_t c = 0; c < hardware::PciVideoCard::kAudioChannels; ++c) {
    const std::vector<int32_t> capture = fCard->OutputCapture(c);
    const auto n = size_t(std::count(capture.begin(), capture.end(), played));
    if (n > heard) {
      heard = n;
      channel = int(c);
    }
  }
  ASSERT_GE(channel, 0) << "the value reached no output";
  EXPECT_GE(heard, size_t(host.frames)) << "at least a period of it";
  const uint64_t before = fCard->OutputCapture(uint32_t(channel)).size();
  EnableASIOAVSyncDelay(1);
  stream(host.switches.size() + 30);
  driver.stop();
  const std::vector<int32_t> capture = fCard->OutputCapture(uint32_t(channel));
  ASSERT_GT(capture.size(), before + 8 * host.frames);
  // What the card still held when the lines came on has played out.
  const auto quiet = std::vector<int32_t>(capture.end() - 4 * host.frames, capture.end());
  EXPECT_EQ(quiet, std::vector<int32_t>(4 * host.frames, 0)) << "silent while the lines fill";
  EXPECT_GT(driver.Outputs()[0].delayLine->WriteIndex(), 0u) << "the host's samples went into the line";
}

// Plays a ramp through output 0 period by period as a host and the card
// do: the period, then the host's half written, then outputReady. Answers
// the samples the driver moved and those the card got, in order.
struct Played {
  std::vector<int32_t> moved, card;
};

class AVSyncDriverTest : public PCIVideoDriverTest {
 protected:
  void Play(PCIVideoASIO& driver, uint32_t periods, Played& played, uint32_t clock = 0) {
    const uint32_t frames = driver.BufferFrames();
    int32_t* host = HostBuffer(0);
    int32_t* card = CardArea(driver, 0);
    for (uint32_t p = 0; p < periods; ++p) {
      Period(driver, fHalf, clock);
      fHalf ^= 1;
      // The half outputReady moves now.
      const uint32_t offset = fHalf == 0 ? 0 : frames;
      for (uint32_t k = 0; k < frames; ++k) host[offset + k] = fNext++;
      std::fill(card + offset, card + offset + frames, -7);
      ASSERT_EQ(driver.outputReady(), ASE_OK);
      played.moved.insert(played.moved.end(), host + offset, host + offset + frames);
      played.card.insert(played.card.end(), card + offset, card + offset + frames);
    }
  }
  uint32_t fHalf = 1;
  int32_t fNext = 1;
};

TEST_F(AVSyncDriverTest, WhileTheDelayLinesFillTheOutputsAreSilentAndWholePeriodsAreCounted) {
  PCIVideoASIO& driver = NewDriver();
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  ASSERT_EQ(driver.start(), ASE_OK);
  const uint32_t frames = driver.BufferFrames();
  Played played;
  Play(driver, 2, played);
  EXPECT_EQ(played.card, played.moved) << "off: the direct copy";
  PrepareASIOAVSyncDelay(3);
  EnableASIOAVSyncDelay(1);
  EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncEnabled);
  for (const auto& record : driver.Outputs()) {
    // Lines only for the outputs the host streams, a quarter second long.
    ASSERT_NE(record.delayLine, nullptr);
    EXPECT_EQ(record.delayLine->Size(), uint32_t(driver.TimeRecord().timeInfo.sampleRate) / 4);
  }
  EXPECT_EQ(driver.AVSyncDelayCount(), int64_t(2 * frames));
  played = {};
  Play(driver, 5, played);
  EXPECT_EQ(played.card, std::vector<int32_t>(5 * frames, 0)) << "silent while filling";
  EXPECT_EQ(driver.AVSyncDelayCount(), int64_t(7 * frames));
  EXPECT_EQ(driver.Outputs()[0].delayLine->WriteIndex(), 5 * frames) << "the line was filled";
  // Started: still silent, counting towards a target far ahead.
  StartASIOAVSyncDelay(100'000'000, 0);
  EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncStarted);
  played = {};
  Play(driver, 3, played, 0);
  EXPECT_EQ(played.card, std::vector<int32_t>(3 * frames, 0));
  EXPECT_EQ(driver.AVSyncDelayCount(), int64_t(10 * frames));
  // Off again: the direct copy, the lines gone.
  EnableASIOAVSyncDelay(0);
  EXPECT_EQ(driver.Outputs()[0].delayLine, nullptr);
  played = {};
  Play(driver, 2, played);
  EXPECT_EQ(played.card, played.moved);
}

// The target falls into a period: the delay is the count so far plus the
// samples of the period before the target, and from then on the card
// plays the moved samples exactly that much later. A target past counts
// as now; a count past the line's room is held to it.
TEST_F(AVSyncDriverTest, TheOutputIsDelayedByExactlyTheCountedSamples) {
  PCIVideoASIO& driver = NewDriver();
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  ASSERT_EQ(driver.start(), ASE_OK);
  const uint32_t frames = driver.BufferFrames();
  const auto rate = uint32_t(driver.TimeRecord().timeInfo.sampleRate);
  ASSERT_EQ(120'000'000u % rate, 0u) << "whole ticks a sample for this case";
  const uint32_t ticks = 120'000'000u / rate;
  int32_t inL = 0, outL = 0;
  driver.getLatencies(&inL, &outL);
  // extra output + extra input + one buffer
  const uint32_t latency = uint32_t(outL) - 2 * frames + uint32_t(inL) - frames + frames;
  const uint32_t size = rate / 4;
  const auto f = int64_t(frames);
  const struct {
    const char* what;
    int32_t prepare;       // PrepareASIOAVSyncDelay's buffers
    int64_t ahead;         // the target past the latency, in samples from the target period's clock
    bool periodBefore;     // a period a whole buffer before the target period
    int64_t count;         // what the delay count comes to
  } cases[] = {
      // 4 periods filling, the period before, and the part of the target period.
      {"at the period's start", 1, 0, true, 5 * f},
      {"inside the period", 1, 37, true, 5 * f + 37},
      {"at the period's last sample", 2, f - 1, true, 6 * f + f - 1},
      {"already past", 1, -500, false, 4 * f},
      {"past the line's room", 200, 10, true, 199 * f + 5 * f + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnableASIOAVSyncDelay(0);
    PrepareASIOAVSyncDelay(c.prepare);
    EnableASIOAVSyncDelay(1);
    Played played;
    Play(driver, 4, played);
    // The target period's clock (the device clock wraps during the count)
    // and a target `ahead` samples past the stream's latency from it.
    const uint32_t clock = 0xFFFFF000u;
    const uint32_t target = clock + uint32_t((int64_t(latency) + c.ahead) * int64_t(ticks));
    // StartASIOAVSyncDelay's frames move the target on: 480 of them are
    // 57,600,000,000 / rate ticks, past 32 bits before the division.
    StartASIOAVSyncDelay(target - 480 * ticks, 480);
    EXPECT_EQ(driver.AVSyncTarget(), target);
    if (c.periodBefore) {
      Play(driver, 1, played, clock - frames * ticks);
      EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncStarted) << "counted whole";
    }
    const size_t from = played.card.size();
    EXPECT_EQ(played.card, std::vector<int32_t>(from, 0)) << "silent until the target period";
    Play(driver, 1, played, clock);
    ASSERT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncDelaying);
    EXPECT_EQ(driver.AVSyncDelayCount(), c.count);
    // The line holds a delay up to its size less a buffer.
    const int64_t delay = std::min<int64_t>(c.count, size - frames);
    Play(driver, size / frames + 8, played, clock);
    // From the target period on, sample n of the card is the moved sample
    // n - delay (silence from before the line was made).
    for (size_t n = from; n < played.card.size(); ++n) {
      const int64_t source = int64_t(n) - delay;
      ASSERT_EQ(played.card[n], source >= 0 ? played.moved[size_t(source)] : 0) << n;
    }
  }
}

// The settings are the video console's audio page: the driver asks the
// running console, through its mailslot, to show it.
TEST_F(PCIVideoDriverTest, TheControlPanelAsksTheVideoConsoleForItsAudioPage) {
  std::u16string path = InterAppMsgApi::kMailslotPrefix;
  for (const char* p = InterAppMsgApi::kVideoConsoleID; *p; ++p) path.push_back(char16_t(*p));
  HANDLE slot = CreateMailslotW(reinterpret_cast<LPCWSTR>(path.c_str()), 8, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  // The console runs: nothing is started.
  HANDLE running = CreateMutexA(nullptr, FALSE, InterAppMsgApi::kVideoConsoleID);
  ASSERT_NE(running, nullptr);
  PCIVideoASIO& driver = NewDriver(false);
  EXPECT_EQ(driver.controlPanel(), ASE_OK);
  DWORD next = 0, count = 0;
  ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, &count, nullptr));
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(next, 8u);
  uint32_t message[2] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(slot, message, sizeof message, &read, nullptr));
  EXPECT_EQ(message[0], 3u) << "show the console";
  EXPECT_EQ(message[1], 66u) << "the PCI video console's audio page";
  CloseHandle(running);
  CloseHandle(slot);
}

// The exports act on the live driver only: after its last release they
// find none and change nothing.
TEST_F(PCIVideoDriverTest, TheExportsDoNothingWithoutALiveDriver) {
  EXPECT_EQ(IsASIOInUse(), 0);
  EnableASIOAVSyncDelay(1);
  PrepareASIOAVSyncDelay(4);
  StartASIOAVSyncDelay(1, 2);
  MuteCallbacksForASIOAVSyncDelay(1);
  OverrideASIOSampleRate(44100);
  PCIVideoASIO& driver = NewDriver();
  EXPECT_EQ(IsASIOInUse(), 1);
  EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncOff) << "nothing carried over";
  EXPECT_EQ(driver.AVSyncDelayCount(), 0);
  EXPECT_FALSE(driver.Muted());
  ASSERT_EQ(CreateAll(driver), ASE_OK);
  MuteCallbacksForASIOAVSyncDelay(1);
  EXPECT_TRUE(driver.Muted());
  StartASIOAVSyncDelay(1000, 480);
  EXPECT_FALSE(driver.Muted()) << "starting clears the mute";
  EXPECT_EQ(driver.AVSyncState(), PCIVideoASIO::kAVSyncStarted);
  // The rate override: the card's rate changes and the host hears it.
  const uint32_t rate = driver.AudioClient()->GetSampleRate();
  const int other = rate == 44100 ? 48000 : 44100;
  OverrideASIOSampleRate(int(rate));
  EXPECT_TRUE(TheHost().rates.empty()) << "the card's own rate";
  RunStepping([&] { OverrideASIOSampleRate(other); });
  EXPECT_EQ(driver.AudioClient()->GetSampleRate(), uint32_t(other));
  EXPECT_EQ(TheHost().rates, (std::vector<double>{double(other)}));
  fDriver->Release();
  fDriver = nullptr;
  EXPECT_EQ(IsASIOInUse(), 0) << "after the last release";
  EnableASIOAVSyncDelay(1);
  StartASIOAVSyncDelay(1, 2);
  OverrideASIOSampleRate(rate);
  EXPECT_EQ(TheHost().rates.size(), 1u) << "nothing reached a host";
}

}  // namespace
