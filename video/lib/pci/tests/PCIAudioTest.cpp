// PCI video audio on a booted machine with a simulated card: the audio
// connection with its buffer and thread (and what assignment does with
// them), the ring and history sizes, locating a device time in the
// history, a rate change while capturing, and a sine on the card's first
// input captured through the AudioClass and measured by numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/win32/testing/Numpy.h"
#include "video/lib/pci/PCIAudioClass.h"
#include "video/lib/pci/PCIVideoAudioClient.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

// The audio class with its first ring and write index in reach.
class Probe : public PCIAudioClass {
 public:
  using PCIAudioClass::PCIAudioClass;
  const int32_t* Ring(uint32_t slot) {
    AudioInputBuffer* buffer = GetInputBuffer(slot);
    return buffer ? buffer->GetRing() : nullptr;
  }
  uint32_t RingLength() const { return GetRingLength(); }
};

class Halves : public PCIVideoAudioClient::Client {
 public:
  void Notify(const PCIVideoUserClientNotificationMessage*, uint32_t) override {}
  void BufferReady(PCIVideoAudioClient* client, const PCIAudioPositionRecord* record) override {
    fLast = client;
    fHalves += 1;
    fHalf = record->readyHalf;
  }
  std::atomic<PCIVideoAudioClient*> fLast{nullptr};
  std::atomic<int> fHalves{0};
  std::atomic<uint32_t> fHalf{7};
};

class PCIAudioTest : public PCIVideoFixture {};

TEST_F(PCIAudioTest, RingAndHistoryHoldAtLeast045Seconds) {
  EXPECT_EQ(PCIAudioClass::HistoryLength(48000, 512), 43u);
  EXPECT_EQ(PCIAudioClass::HistoryLength(48000, 512) * 512, 22016u);
  EXPECT_EQ(PCIAudioClass::HistoryLength(96000, 1024), 43u);
  EXPECT_EQ(PCIAudioClass::HistoryLength(44100, 441), 45u);

  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  Probe audio(fConfig);
  audio.Open();
  const uint32_t frames = audio.GetBufferFrames();
  ASSERT_GT(frames, 1u);
  EXPECT_EQ(audio.GetHistoryLength(), PCIAudioClass::HistoryLength(audio.GetSampleRate(), frames));
  EXPECT_EQ(audio.RingLength(), frames * audio.GetHistoryLength());
  EXPECT_NE(audio.GetAudioClient()->GetBuffer(), nullptr) << "the driver took the buffer";
  EXPECT_TRUE(audio.GetAudioClient()->HasBufferThread());
}

TEST_F(PCIAudioTest, ADeviceTimeIsFoundInTheNewestEntryWhoseBlockHoldsIt) {
  const uint32_t frames = 512;
  const double perSample = 1.0 / 48000;
  const uint32_t blockTicks = 512 * 2500;  // 120 MHz / 48 kHz = 2500 ticks a sample
  const std::deque<PCIAudioClass::TimingEntry> history = {{1000, 0}, {1000 + blockTicks, 512}};
  struct Case {
    uint32_t time;
    bool found;
    uint32_t index;
  };
  const Case cases[] = {{1000 + 2500 * 10, true, 10},
                        {1000 + blockTicks + 2500 * 100, true, 612},
                        {1000 + blockTicks + blockTicks * 3 / 2, false, 0},  // 1.5 buffers after the newest
                        {1000, false, 0},                                    // not after any entry
                        {999, false, 0}};
  for (const Case& c : cases) {
    uint32_t index = 0;
    EXPECT_EQ(PCIAudioClass::LocateInHistory(history, c.time, frames, perSample, index), c.found) << c.time;
    if (c.found) {
      EXPECT_EQ(index, c.index) << c.time;
    }
  }
  // The device clock wraps between the entry and the frame.
  const std::deque<PCIAudioClass::TimingEntry> wrapped = {{0xFFFFFF00u, 300}};
  uint32_t index = 0;
  ASSERT_TRUE(PCIAudioClass::LocateInHistory(wrapped, 0xFFFFFF00u + 2500 * 7, frames, perSample, index));
  EXPECT_EQ(index, 307u);
  EXPECT_FALSE(PCIAudioClass::LocateInHistory({}, 5, frames, perSample, index)) << "an empty history";
}

TEST_F(PCIAudioTest, TheConnectionOwnsItsBufferAndThreadAndAssignmentMovesThem) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  Halves owner;
  PCIVideoAudioClient first(static_cast<uint32_t>(fService->Get()), &owner);
  ASSERT_TRUE(first.OpenedSuccessfully());
  const uint32_t inputs = first.GetNumberOfInputs(), outputs = first.GetNumberOfOutputs();
  uint32_t frames = 0;
  ASSERT_TRUE(first.GetProperty(PCIVideoAudioClient::kPropertyBufferFrames, frames));
  uint8_t* buffer = nullptr;
  EXPECT_FALSE(first.CreateAudioBuffer(inputs + 1, outputs, frames * 8, &buffer)) << "counts not the driver's";
  EXPECT_EQ(first.GetBuffer(), nullptr) << "nothing remains";
  EXPECT_FALSE(first.HasBufferThread());
  ASSERT_TRUE(first.CreateAudioBuffer(inputs, outputs, frames * 8, &buffer));
  EXPECT_FALSE(first.CreateAudioBuffer(inputs, outputs, frames * 8, &buffer)) << "one buffer";

  char name[8];
  std::memset(name, 'x', sizeof name);
  uint32_t channel = 99;
  ASSERT_TRUE(first.GetChannelInfo(true, 0, name, sizeof name, channel));
  EXPECT_LE(std::strlen(name), 7u) << "cut to the text and terminated";
  char whole[64] = {};
  ASSERT_TRUE(first.GetChannelInfo(true, 0, whole, sizeof whole, channel));
  EXPECT_EQ(std::string(name), std::string(whole).substr(0, 7));

  PCIVideoAudioClient second(static_cast<uint32_t>(fService->Get()), &owner);
  const unsigned long connection = first.GetHandle();
  second = first;
  EXPECT_EQ(second.GetBuffer(), buffer);
  EXPECT_TRUE(second.HasBufferThread());
  EXPECT_EQ(second.GetHandle(), connection);
  EXPECT_EQ(first.GetBuffer(), nullptr);
  EXPECT_FALSE(first.HasBufferThread());
  EXPECT_FALSE(first.OpenedSuccessfully());
  ASSERT_TRUE(second.Start());
  for (int i = 0; i < 200 && owner.fHalves < 4; ++i) Step(5);
  EXPECT_GE(owner.fHalves.load(), 4) << "the driver fills the moved buffer";
  EXPECT_EQ(owner.fLast.load(), &second) << "halves are told through the object that owns them";
  second.Stop();
}

TEST_F(PCIAudioTest, AChannelNameThatFillsItsRecordIsCutToTheCallersText) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  Halves owner;
  PCIVideoAudioClient client(static_cast<uint32_t>(fService->Get()), &owner);
  ASSERT_TRUE(client.OpenedSuccessfully());
  // The driver's own name fits any text of 7 characters.
  char text[80];
  std::memset(text, 'x', sizeof text);
  uint32_t channel = 99;
  ASSERT_TRUE(client.GetChannelInfo(true, 0, text, 8, channel));
  EXPECT_STREQ(text, "Analog");
  EXPECT_EQ(channel, 0u);

  // A name of all 32 bytes of its record, with no terminator: the channel
  // number that follows it is not text.
  const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  ASSERT_EQ(name32.size(), 32u);
  std::vector<uint8_t> reply(40, 0);
  std::memcpy(reply.data() + 4, name32.data(), 32);
  reply[36] = 5;
  AnswerInsteadOfTheDriver(kPCIVideoMethodGetChannelInfo, reply,
                           static_cast<uint32_t>(client.GetHandle()));
  struct Case {
    int size;
    size_t length;
  };
  for (const Case& c : {Case{8, 7}, Case{1, 0}, Case{32, 31}, Case{33, 32}, Case{64, 32}}) {
    std::memset(text, 'x', sizeof text);
    channel = 99;
    ASSERT_TRUE(client.GetChannelInfo(true, 0, text, c.size, channel)) << c.size;
    EXPECT_EQ(std::string(text, strnlen(text, sizeof text)), name32.substr(0, c.length)) << c.size;
    EXPECT_EQ(text[c.length], 0) << c.size << ": terminated";
    for (size_t i = static_cast<size_t>(c.size); i < sizeof text; ++i)
      ASSERT_EQ(text[i], 'x') << c.size << ": nothing past the caller's text, byte " << i;
    EXPECT_EQ(channel, 5u) << c.size;
  }

  // The audio class names its inputs from 31 characters of it.
  Probe audio(fConfig);
  AnswerInsteadOfTheDriver(kPCIVideoMethodGetChannelInfo, reply,
                           static_cast<uint32_t>(audio.GetAudioClient()->GetHandle()));
  std::vector<AudioClass::InputName> names;
  ASSERT_TRUE(audio.GetInputNames(names));
  ASSERT_FALSE(names.empty());
  std::u16string expected;
  for (char ch : name32.substr(0, 31)) expected += static_cast<char16_t>(ch);
  EXPECT_EQ(names[0].name, expected + u" 6");
}

TEST_F(PCIAudioTest, ARateChangeWhileCapturingRebuildsAndRestartsAndNoSlotWritesNothing) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  Probe audio(fConfig);
  audio.Open();
  audio.StartCapture(nullptr);
  EXPECT_TRUE(audio.GetAudioClient()->IsRunning());
  for (int i = 0; i < 60; ++i) Step(5);
  EXPECT_GT(audio.GetHistorySize(), 0u) << "halves arrive";
  EXPECT_EQ(audio.GetWriteIndex(), 0u) << "no active capture slot: nothing written";
  uint32_t rate = 0;
  RunStepping([&] { rate = audio.SetSampleRate(96000); });
  EXPECT_EQ(rate, 96000u);
  EXPECT_TRUE(audio.GetAudioClient()->IsRunning()) << "started again";
  EXPECT_EQ(audio.GetHistoryLength(), PCIAudioClass::HistoryLength(96000, audio.GetBufferFrames()));
  EXPECT_EQ(audio.RingLength(), audio.GetBufferFrames() * audio.GetHistoryLength()) << "rebuilt for the rate";
  audio.StopCapture();
  EXPECT_FALSE(audio.GetAudioClient()->IsRunning());
}

// The buffers made again for a new rate keep the slots' channels: the
// capture goes on with the input the client chose.
TEST_F(PCIAudioTest, ARateChangeWhileCapturingKeepsTheChosenChannels) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  std::vector<std::string> sources(11, "silence");
  sources.push_back("sine:1000:0.5");  // card channel 11: the connection's second input
  ASSERT_TRUE(fCard->SetAudioSources(sources));
  Probe audio(fConfig);
  audio.Open();
  const uint32_t channels[6] = {AudioClass::kNoChannel, 1, AudioClass::kNoChannel, AudioClass::kNoChannel,
                                AudioClass::kNoChannel, AudioClass::kNoChannel};
  audio.SetInputChannels(channels);
  audio.StartCapture(nullptr);
  for (int i = 0; i < 20; ++i) StepSettled(5);
  ASSERT_NE(audio.GetWriteIndex(), 0u) << "slot 0 captures before the change";
  uint32_t rate = 0;
  RunStepping([&] { rate = audio.SetSampleRate(96000); });
  ASSERT_EQ(rate, 96000u);
  EXPECT_EQ(audio.GetActiveInputCount(), 1u);
  ASSERT_NE(audio.GetInputSamples(0), nullptr) << "slot 0 still enabled";
  EXPECT_EQ(audio.GetInputSamples(1), nullptr);
  for (int i = 0; i < 20; ++i) StepSettled(5);
  const uint32_t write = audio.GetWriteIndex();
  ASSERT_NE(write, 0u) << "the rebuilt buffers are written";
  const int32_t* ring = audio.Ring(0);
  int64_t peak = 0;
  for (uint32_t i = 0; i <= write; ++i) peak = std::max<int64_t>(peak, std::abs(int64_t{ring[i]}));
  EXPECT_GT(peak, int64_t{1} << 29) << "the chosen input's sine, not silence";
  audio.StopCapture();
}

TEST_F(PCIAudioTest, A1kHzSineOnTheFirstInputIs1kHzByNumpy) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  // Card channel 10 is the analog left input, the connection's first.
  std::vector<std::string> sources(10, "silence");
  sources.push_back("sine:1000:0.5");
  ASSERT_TRUE(fCard->SetAudioSources(sources));
  Probe audio(fConfig);
  audio.Open();
  const uint32_t channels[6] = {0, AudioClass::kNoChannel, AudioClass::kNoChannel, AudioClass::kNoChannel,
                                AudioClass::kNoChannel, AudioClass::kNoChannel};
  audio.SetInputChannels(channels);
  audio.StartCapture(nullptr);
  const uint32_t rate = audio.GetSampleRate();
  std::vector<int32_t> samples;
  uint32_t read = 0;
  while (samples.size() < size_t{rate} * 10) {
    // Millisecond steps, each waited out: the buffer thread takes each half
    // before the driver fills it again (a half is 5.3 ms), however loaded
    // the machine running the test is.
    StepSettled(10);
    const uint32_t write = audio.GetWriteIndex();
    const uint32_t ring = audio.RingLength();
    const int32_t* samplesRing = audio.Ring(0);
    ASSERT_NE(samplesRing, nullptr);
    while (read != write) {
      read = (read + 1) % ring;
      samples.push_back(samplesRing[read] >> 8);
    }
  }
  audio.StopCapture();
  samples.erase(samples.begin(), samples.begin() + rate / 10);  // the first blocks settle
  std::vector<double> answer;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "x = d[0] - d[0].mean()\n"
      "w = np.hanning(len(x))\n"
      "s = np.abs(np.fft.rfft(x * w))\n"
      "k = int(np.argmax(s[1:])) + 1\n"
      "a, b, c = np.log(s[k - 1]), np.log(s[k]), np.log(s[k + 1])\n"
      "p = 0.5 * (a - c) / (a - 2 * b + c)\n"
      "print((k + p) * " + std::to_string(rate) + " / len(x))\n"
      "print(np.abs(x).max())",
      &answer, {samples}, "sine"));
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_NEAR(answer[0], 1000.0, 0.5);
  EXPECT_GT(answer[1], 1000.0) << "a signal, not silence";
}

}  // namespace
