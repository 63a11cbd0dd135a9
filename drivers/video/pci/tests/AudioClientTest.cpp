// The audio connection ('audi') from a program on the booted card: its
// channel names, properties and matrix, and the shared buffer the engine
// fills every period.
#include <cstring>
#include <vector>

#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"
#include "drivers/video/pci/tests/VideoSession.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace {

constexpr uint32_t kAudi = 0x61756469;

class AudioClientTest : public VideoCardFixture {
 protected:
  void SetUp() override {
    VideoCardFixture::SetUp();
    fDevice = BootCard(1);  // Sarvex: 12 inputs, 16 outputs
    ASSERT_TRUE(fDevice);
    ASSERT_TRUE(fClient.Open());
    ASSERT_EQ(fClient.OpenConnection(2, kAudi, &fConnection), 0);
  }
  void TearDown() override {
    RunWhile([&] { fClient.Close(); });
    if (fEvent) CloseHandle(fEvent);
    VideoCardFixture::TearDown();
  }
  int32_t Set(uint32_t key, uint32_t value) {
    uint32_t in[2] = {key, value}, out = 0;
    int32_t s = 0;
    RunWhile([&] { s = fClient.Call(fConnection, 13, in, 8, &out, 4); });
    return s;
  }
  uint32_t Get(uint32_t key) {
    uint32_t out[2] = {};
    EXPECT_EQ(fClient.Call(fConnection, 14, &key, 4, out, 8), 0) << key;
    return out[1];
  }
  int32_t Create(uint32_t channelBytes, uint32_t totalBytes) {
    if (!fEvent) fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    fBuffer.assign(totalBytes / 4 + 1024, 0);
    uint8_t in[44] = {};
    const uint64_t event = reinterpret_cast<uintptr_t>(fEvent);
    const uint32_t counts[4] = {12, 16, channelBytes, totalBytes};
    const uint64_t buffer = reinterpret_cast<uintptr_t>(fBuffer.data());
    const uint32_t blockSize = 20;
    const uint64_t block = reinterpret_cast<uintptr_t>(fBlock);
    std::memcpy(in, &event, 8);
    std::memcpy(in + 8, counts, 16);
    std::memcpy(in + 24, &buffer, 8);
    std::memcpy(in + 32, &blockSize, 4);
    std::memcpy(in + 36, &block, 8);
    uint32_t out = 0;
    return fClient.Call(fConnection, 16, in, 44, &out, 4);
  }
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  HostClient fClient;
  uint32_t fConnection = 0;
  HANDLE fEvent = nullptr;
  std::vector<uint32_t> fBuffer;
  uint32_t fBlock[5] = {7, 7, 7, 7, 7};
};

TEST_F(AudioClientTest, ChannelNamesPropertiesAndTheMatrix) {
  struct Case {
    uint32_t direction, index;
    const char* name;
    uint32_t channel;
  } cases[] = {{1, 3, "HDMI", 1}, {1, 2, "HDMI", 0}, {1, 0, "Analog", 0}, {0, 15, "Audio B", 7}};
  for (const Case& c : cases) {
    uint32_t in[2] = {c.direction, c.index};
    uint8_t out[40] = {};
    ASSERT_EQ(fClient.Call(fConnection, 18, in, 8, out, 40), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(out + 4), c.name);
    uint32_t channel;
    std::memcpy(&channel, out + 36, 4);
    EXPECT_EQ(channel, c.channel) << c.index;
  }
  uint32_t beyond[2] = {1, 12};
  uint8_t out[40] = {};
  EXPECT_EQ(fClient.Call(fConnection, 18, beyond, 8, out, 40), static_cast<int32_t>(STATUS_INVALID_PARAMETER));
  EXPECT_EQ(Get(4), 12u);
  EXPECT_EQ(Get(5), 16u);
  EXPECT_EQ(Get(6), 512u);
  EXPECT_EQ(Get(7), 22u);
  EXPECT_EQ(Get(8), 262u);
  EXPECT_EQ(Set(9, 3), static_cast<int32_t>(STATUS_INVALID_PARAMETER)) << "only the matrix sets mode 3";
  EXPECT_EQ(Set(4, 1), static_cast<int32_t>(STATUS_INVALID_PARAMETER));
  // Key 1 sets the card's rate, and the latencies follow it.
  EXPECT_EQ(Get(1), 48000u);
  ASSERT_EQ(Set(1, 96000), 0);
  EXPECT_EQ(Get(1), 96000u);
  EXPECT_EQ(Get(8), 96000u * 5 / 1000 + 22);
  int32_t gains[4] = {0x01000000, 0, 0x01000000, 0};
  uint8_t matrix[16] = {};
  const uint32_t shape[2] = {2, 2};
  uint64_t address = reinterpret_cast<uintptr_t>(gains);
  std::memcpy(matrix, shape, 8);
  std::memcpy(matrix + 8, &address, 8);
  uint32_t status = 0;
  ASSERT_EQ(fClient.Call(fConnection, 20, matrix, 16, &status, 4), 0);
  EXPECT_EQ(Get(9), 3u);
  std::memset(gains, 0, sizeof gains);
  ASSERT_EQ(fClient.Call(fConnection, 20, matrix, 16, &status, 4), 0);
  EXPECT_EQ(Get(9), 0u) << "an all-zero matrix sets mode 0";
}

TEST_F(AudioClientTest, TheBufferFollowsTheEngineAndSwitchesHalvesEveryPeriod) {
  // The caller's sizes must be the driver's: 4096 a channel, 114688 in all.
  EXPECT_EQ(Create(8192, 229376), static_cast<int32_t>(STATUS_INVALID_PARAMETER));
  EXPECT_EQ(Create(4096, 114688), 0);
  EXPECT_EQ(fBlock[0], 0u) << "half flag cleared at creation";
  EXPECT_EQ(Create(4096, 114688), static_cast<int32_t>(STATUS_UNSUCCESSFUL)) << "a second buffer frees the first";
  ASSERT_EQ(Create(4096, 114688), 0);
  fCard->SetAudioSources({"silence", "silence", "silence", "silence", "silence", "silence", "silence", "silence",
                          "silence", "silence", "counter"});  // card channel 10: "Analog" left
  ASSERT_EQ(Set(2, 1), 0);
  ASSERT_EQ(Set(0, 1), 0);
  EXPECT_EQ(Get(0), 1u);
  // The position starts at half: the first switch comes after one period.
  ASSERT_TRUE(Until([&] {
    Run(1);
    return __atomic_load_n(&fBlock[0], __ATOMIC_ACQUIRE) == 1;
  }));
  EXPECT_NE(fBlock[4], 0u) << "the report's card time";
  Run(60);
  ASSERT_EQ(Set(0, 0), 0);
  // Input 0 holds the counter as 32-bit samples, 24 bits in the upper three
  // bytes, consecutive within each half.
  const uint32_t* input0 = fBuffer.data();
  bool any = false;
  for (uint32_t k = 1; k < 512; ++k) {
    if (input0[k - 1] == 0) continue;
    any = true;
    EXPECT_EQ(input0[k - 1] & 0xFF, 0u);
    EXPECT_EQ(input0[k], input0[k - 1] + 256) << k;
  }
  EXPECT_TRUE(any);
}

// A second program's connection on the same card.
struct SecondProgram {
  HostClient client;
  uint32_t connection = 0;
};

TEST_F(AudioClientTest, TwoConnectionsOnOneOutputAddAndClamp) {
  SecondProgram other;
  ASSERT_TRUE(other.client.Open());
  ASSERT_EQ(other.client.OpenConnection(2, kAudi, &other.connection), 0);
  ASSERT_EQ(Create(4096, 114688), 0);
  std::vector<uint32_t> second(114688 / 4, 0);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  uint8_t in[44] = {};
  const uint64_t e = reinterpret_cast<uintptr_t>(event), buffer = reinterpret_cast<uintptr_t>(second.data());
  uint32_t block[5] = {};
  const uint64_t b = reinterpret_cast<uintptr_t>(block);
  const uint32_t counts[4] = {12, 16, 4096, 114688}, twenty = 20;
  std::memcpy(in, &e, 8);
  std::memcpy(in + 8, counts, 16);
  std::memcpy(in + 24, &buffer, 8);
  std::memcpy(in + 32, &twenty, 4);
  std::memcpy(in + 36, &b, 8);
  uint32_t out = 0;
  ASSERT_EQ(other.client.Call(other.connection, 16, in, 44, &out, 4), 0);
  // Output 0 of each: 0x600000 in every sample (24 bits in the upper three
  // bytes), written anew after each period took them.
  const size_t output0 = 12 * 1024;
  auto fill = [&] {
    for (size_t k = 0; k < 1024; ++k) fBuffer[output0 + k] = second[output0 + k] = 0x60000000u;
  };
  fill();
  ASSERT_EQ(Set(3, 1), 0);
  uint32_t key[2] = {3, 1};
  ASSERT_EQ(other.client.Call(other.connection, 13, key, 8, &out, 4), 0);
  ASSERT_EQ(Set(0, 1), 0);
  uint32_t run[2] = {0, 1};
  RunWhile([&] { EXPECT_EQ(other.client.Call(other.connection, 13, run, 8, &out, 4), 0); });
  for (int i = 0; i < 6; ++i) {
    fill();
    Run(11);
  }
  ASSERT_TRUE(Drain(fDevice));
  const std::vector<int32_t> played = fCard->OutputCapture(0);
  size_t clamped = 0;
  for (int32_t v : played) clamped += v == 0x7FFFFF;
  EXPECT_GE(clamped, 512u) << "0x600000 + 0x600000 clamps at 0x7FFFFF";
  run[1] = 0;
  RunWhile([&] { other.client.Call(other.connection, 13, run, 8, &out, 4); });
  ASSERT_EQ(Set(0, 0), 0);
  RunWhile([&] { other.client.Close(); });
  CloseHandle(event);
}

TEST_F(AudioClientTest, EqualMatrixColumnsAreMixedOnceAndBothWritten) {
  // Card channel 10 ("Analog" left, the connection's input 0) counts.
  fCard->SetAudioSources({"silence", "silence", "silence", "silence", "silence", "silence", "silence", "silence",
                          "silence", "silence", "counter"});
  ASSERT_EQ(Create(4096, 114688), 0);
  int32_t gains[4] = {0x01000000, 0, 0x01000000, 0};  // inputs 0 -> outputs 0 and 1 at unity
  const uint32_t shape[2] = {2, 2};
  uint64_t address = reinterpret_cast<uintptr_t>(gains);
  uint8_t matrix[16] = {};
  std::memcpy(matrix, shape, 8);
  std::memcpy(matrix + 8, &address, 8);
  uint32_t status = 0;
  ASSERT_EQ(fClient.Call(fConnection, 20, matrix, 16, &status, 4), 0);
  ASSERT_EQ(Set(0, 1), 0);
  Run(80);
  ASSERT_TRUE(Drain(fDevice));
  ASSERT_EQ(Set(0, 0), 0);
  const std::vector<int32_t> left = fCard->OutputCapture(0), right = fCard->OutputCapture(1);
  ASSERT_EQ(left.size(), right.size());
  size_t counted = 0;
  for (size_t k = 0; k < left.size(); ++k) {
    ASSERT_EQ(left[k], right[k]) << k;
    counted += left[k] > 0;
  }
  EXPECT_GT(counted, 1024u) << "the counter reached both outputs";
  // Consecutive within a period: the 24-bit samples came through exactly.
  size_t steps = 0;
  for (size_t k = 1; k < left.size(); ++k) steps += left[k - 1] > 0 && left[k] == left[k - 1] + 1;
  EXPECT_GT(steps, 1000u);
}

// The time info holds the card's frame counter and card time at the last
// audio report that fell on a video frame: nothing until video runs.
TEST_F(AudioClientTest, TimeInfoIsValidOnceAReportFallsOnAVideoFrame) {
  auto info = [&](uint32_t* frame, uint32_t* time) {
    uint32_t none = 0, out[4] = {};
    EXPECT_EQ(fClient.Call(fConnection, 19, &none, 1, out, 16), 0);
    *frame = out[1];
    *time = out[2];
    return (out[3] & 0xFF) != 0;
  };
  uint32_t frame = 7, time = 7;
  ASSERT_EQ(Create(4096, 114688), 0);
  ASSERT_EQ(Set(0, 1), 0);
  Run(30);
  EXPECT_FALSE(info(&frame, &time)) << "audio alone";
  VideoSession video;
  ASSERT_TRUE(video.Open()) << video.failure;
  ASSERT_EQ(video.client.WriteKey(video.connection, 92, 0), 0);
  ASSERT_EQ(video.client.WriteKey(video.connection, 48, 0x2100), 0);  // 576i capture
  RunWhile([&] { EXPECT_EQ(video.Map(2 * 1920 * 576, true), 0); });
  uint32_t notReady = 7;
  ASSERT_EQ(video.Start(2, 1000, &notReady), 0);
  ASSERT_TRUE(Until([&] {
    Run(10);
    return info(&frame, &time) && frame >= 2;
  })) << frame;
  EXPECT_LE(frame, video.Counter()) << "the program's frame counter";
  const uint32_t firstFrame = frame, firstTime = time;
  ASSERT_TRUE(Until([&] {
    Run(10);
    return info(&frame, &time) && frame > firstFrame;
  }));
  EXPECT_GT(time, firstTime) << "the card time moves on with the frames";
  ASSERT_EQ(Set(0, 0), 0);
  RunWhile([&] { video.client.Close(); });
}

}  // namespace
