// The audio engine over a stream driver double registered by class: which
// driver a software ID selects, playback held back to its start, the
// output conversion's clamps, rates, the mix matrix's reduction and its
// spreading over swapped banks, and the buffer records' bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "asio/pcivideo/PCIVideoASIO.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "platform/com/objbase.h"
#include "platform/hosts/avid/AvidHost.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/WinAudio.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoService.h"

namespace {

using avidtest::DeviceState;
using Driver = avidtest::StreamDriver;

using avidtest::kFireWireAudioClassID;

// The host's audio client: a level per channel on output, what came back on
// input, the frames asked for and the threads that started.
struct Client final : acf::HostAudioClient {
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  uint32_t Exchange(bool input, float* interleaved, uint32_t frames, uint32_t channels) override {
    if (input) {
      taken.insert(taken.end(), interleaved, interleaved + static_cast<size_t>(frames) * channels);
      return frames;
    }
    asked.push_back(frames);
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < channels; ++c) interleaved[f * channels + c] = value(c);
    return frames;
  }
  acf::ACFRESULT ThreadStarted() override {
    ++threadStarts;
    return acf::kOK;
  }
  acf::ACFRESULT Method3() override { return acf::kOK; }
  acf::ACFRESULT Method4() override { return acf::kOK; }
  acf::ACFRESULT Levels(const float*, uint32_t, uint32_t, float*) override { return acf::kOK; }
  std::function<float(uint32_t)> value = [](uint32_t) { return 0.5f; };
  std::vector<uint32_t> asked;
  std::vector<float> taken;
  int threadStarts = 0;
};

class AvidAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);  // the host's thread
    acf::HostLog* log = avidhost::MakeLog(fHost.SharedRecord());
    AvidPlugIn::SetHostLog(log);
    log->Release();
  }
  void TearDown() override {
    fEngine.reset();
    fAdaptor.reset();
    fResolver.reset();
    if (fCookie) CoRevokeClassObject(fCookie);
    fCookie = 0;
    AvidPlugIn::SetHostLog(nullptr);
    CoUninitialize();
  }
  // An engine over a device of the software ID, its driver registered for
  // the class the ID names.
  AvidPlugIn::WinAudio& Engine(uint32_t softwareID) {
    fState = std::make_shared<DeviceState>();
    fState->device->softwareID = softwareID;
    if (softwareID == 36)
      fState->fireWire = std::make_unique<avidtest::FakeFireWire>();
    else
      fState->pci = std::make_unique<avidtest::FakePCI>();
    fResolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<DeviceState>>{fState});
    fAdaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(fState), nullptr);
    fDriver.clsid = softwareID == 36 ? kFireWireAudioClassID : zarnasio::kPCIVideoClassID;
    EXPECT_EQ(CoRegisterClassObject(fDriver.clsid, &fFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &fCookie), S_OK);
    fEngine = std::make_unique<AvidPlugIn::WinAudio>(*fAdaptor);
    return *fEngine;
  }
  bool Logged(acf::ACFRESULT code) {
    for (const auto& entry : fHost.Record().log)
      if (entry.code == code) return true;
    return false;
  }

  avidhost::AvidHost fHost;
  Driver fDriver;
  avidtest::DriverFactory fFactory{fDriver};
  Client fClient;
  DWORD fCookie = 0;
  std::shared_ptr<DeviceState> fState;
  std::unique_ptr<avidtest::Resolver> fResolver;
  std::unique_ptr<AvidPlugIn::ZARNDevice> fAdaptor;
  std::unique_ptr<AvidPlugIn::WinAudio> fEngine;
};

TEST_F(AvidAudioTest, SoftwareIDsSelectTheirDriver) {
  struct Case {
    uint32_t softwareID;
    bool initialises;
  };
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{36, true}, Case{0, false}, Case{7, false}}) {
    SCOPED_TRACE(c.softwareID);
    TearDown();
    fHost.Record().log.clear();
    SetUp();
    EXPECT_EQ(Engine(c.softwareID).Initialize(), c.initialises);
    EXPECT_EQ(Logged(acf::kUnexpected), !c.initialises);
    if (c.initialises) {
      EXPECT_GT(fDriver.refs, 0u);
    }
  }
  fEngine.reset();
  EXPECT_EQ(fDriver.refs, 0u);
}

// The start lies two buffers and ten frames after the first buffer: two
// silent buffers, then one whose first ten frames are silent.
TEST_F(AvidAudioTest, PlaybackStartsAtItsSamplePosition) {
  AvidPlugIn::WinAudio& engine = Engine(1);
  ASSERT_TRUE(engine.Initialize());
  engine.SetClient(&fClient);
  engine.SetChannels(2, 0);
  const uint64_t t0 = 1'000'000;
  // 138 frames at 48000 Hz are 28750 counter ticks.
  engine.StartAt(t0 + static_cast<uint64_t>(AvidPlugIn::NanosecondsToTicks(2'875'000)));
  ASSERT_TRUE(engine.IsStarted());
  const uint64_t perBuffer = static_cast<uint64_t>(AvidPlugIn::NanosecondsToTicks(64 * 1'000'000'000LL / 48000));
  // What each buffer left in the driver's channels 0 and 1.
  std::vector<std::vector<int32_t>> played;
  for (int b = 0; b < 3; ++b) {
    fDriver.Switch(b & 1, 64 * b, t0 + b * perBuffer);
    for (int32_t channel : {0, 1}) {
      const int32_t* out = fDriver.Output(channel, b & 1);
      played.emplace_back(out, out + 64);
    }
  }
  EXPECT_EQ(fClient.asked, std::vector<uint32_t>{54});
  EXPECT_EQ(fClient.threadStarts, 1);
  for (size_t i = 0; i < played.size(); ++i) {
    const bool third = i >= 4;
    for (int f = 0; f < 64; ++f) ASSERT_EQ(played[i][f], third && f >= 10 ? 0x40000000 : 0) << i << " " << f;
  }
  EXPECT_GE(engine.GetSamplePosition(), 1);
  engine.Stop();
  EXPECT_FALSE(engine.IsStarted());
}

// Full scale and beyond clamp at both ends; the step just below full scale
// converts exactly.
TEST_F(AvidAudioTest, OutputConversionClampsBothEnds) {
  const float in[] = {1.0f, 2.0f, -1.0f, -3.5f, 0.5f, -0.5f, 2147483392.0f / 2147483648.0f, NAN, 1e-10f};
  const int32_t want[] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0x40000000, -0x40000000, 2147483392, 0, 0};
  constexpr uint32_t n = sizeof(in) / sizeof(in[0]);
  int32_t out[n] = {};
  int32_t* channels[] = {out};
  AvidPlugIn::FloatsToInt32(in, n, 1, channels, 0);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], want[i]) << in[i];
  // And back: 2^-31 per step.
  float back[2] = {};
  const int32_t samples[] = {INT32_MIN, 0x40000000};
  const int32_t* from[] = {samples};
  AvidPlugIn::Int32ToFloats(from, 0, 2, 1, back);
  EXPECT_EQ(back[0], -1.0f);
  EXPECT_EQ(back[1], 0.5f);
}

// Interleaved blocks convert as single samples do, whatever the channel and
// frame counts, at an offset, with channels that have no buffer left alone:
// every sample of the clamp table lands at each place of a block.
TEST_F(AvidAudioTest, BlocksOfChannelsConvertAsSingleSamples) {
  const float kinds[] = {1.0f, 2.0f, -1.0f, -3.5f, 0.5f, -0.5f, 2147483392.0f / 2147483648.0f, NAN, 1e-10f,
                         INFINITY, -INFINITY, 0.999f, -0.25f};
  constexpr uint32_t nKinds = sizeof(kinds) / sizeof(kinds[0]);
  struct Case {
    uint32_t channels, frames, offset;
    int32_t missing;  // a channel without a buffer, or -1
  };
  const Case cases[] = {{16, 512, 0, -1}, {16, 7, 3, -1}, {8, 13, 0, 5}, {6, 9, 1, -1}, {3, 5, 0, -1},
                        {16, 4, 0, 0}, {5, 17, 2, 4}};
  for (const Case& k : cases) {
    std::vector<float> in(static_cast<size_t>(k.channels) * k.frames);
    for (size_t i = 0; i < in.size(); ++i) in[i] = kinds[(i * 5 + i / 7) % nKinds];
    std::vector<std::vector<int32_t>> out(k.channels, std::vector<int32_t>(k.offset + k.frames + 1, 0x1234));
    std::vector<int32_t*> pointers;
    for (uint32_t c = 0; c < k.channels; ++c)
      pointers.push_back(static_cast<int32_t>(c) == k.missing ? nullptr : out[c].data());
    AvidPlugIn::FloatsToInt32(in.data(), k.frames, k.channels, pointers.data(), k.offset);
    for (uint32_t c = 0; c < k.channels; ++c) {
      const std::string where = std::to_string(k.channels) + "x" + std::to_string(k.frames) + " channel " +
                                std::to_string(c);
      for (uint32_t i = 0; i < k.offset; ++i) {
        ASSERT_EQ(out[c][i], 0x1234) << where << " before the offset";
      }
      ASSERT_EQ(out[c][k.offset + k.frames], 0x1234) << where << " after the frames";
      for (uint32_t f = 0; f < k.frames; ++f) {
        int32_t want = 0x1234;
        if (static_cast<int32_t>(c) != k.missing) {
          int32_t* one[] = {&want};
          AvidPlugIn::FloatsToInt32(&in[static_cast<size_t>(f) * k.channels + c], 1, 1, one, 0);
        }
        ASSERT_EQ(out[c][k.offset + f], want) << where << " frame " << f << " sample " << in[f * k.channels + c];
      }
    }
  }
}

TEST_F(AvidAudioTest, RatesChangeOnlyWhenNewAndThroughEmptyBuffersWhileStopped) {
  AvidPlugIn::WinAudio& engine = Engine(1);
  ASSERT_TRUE(engine.Initialize());
  EXPECT_EQ(engine.SetSampleRate(48000), acf::kOK);
  EXPECT_TRUE(fDriver.calls.empty());
  EXPECT_EQ(engine.SetSampleRate(96000), acf::kOK);
  EXPECT_EQ(fDriver.calls, (std::vector<std::string>{"create 0", "rate 96000 with buffers", "dispose"}));
  EXPECT_EQ(engine.GetSampleRate(), 96000);
}

TEST_F(AvidAudioTest, MixMatricesAreCheckedReducedAndSentWhenChanged) {
  AvidPlugIn::WinAudio& engine = Engine(1);
  ASSERT_TRUE(engine.Initialize());
  float gains[16 * 16] = {};
  EXPECT_EQ(engine.SetMixMatrix(gains, 6, 8), acf::kInvalidArg);
  EXPECT_EQ(engine.SetMixMatrix(gains, 8, 20), acf::kInvalidArg);
  EXPECT_TRUE(fDriver.matrices.empty());
  // Input 1 to output 5 of an 8 x 8 matrix: the rows reduce to 4.
  gains[1 + 8 * 5] = 0.25f;
  EXPECT_EQ(engine.SetMixMatrix(gains, 8, 8), acf::kOK);
  ASSERT_EQ(fDriver.matrices.size(), 1u);
  EXPECT_EQ(fDriver.matrices[0].inputs, 4);
  EXPECT_EQ(fDriver.matrices[0].outputs, 8);
  EXPECT_EQ(fDriver.matrices[0].gains[1 + 4 * 5], 0.25f);
  // The same again sends nothing.
  EXPECT_EQ(engine.SetMixMatrix(gains, 8, 8), acf::kOK);
  EXPECT_EQ(fDriver.matrices.size(), 1u);
  float back[8 * 8] = {};
  engine.GetMixMatrix(back, 8, 8);
  EXPECT_EQ(back[1 + 8 * 5], 0.25f);
  // All zero: 0 x 0.
  gains[1 + 8 * 5] = 0;
  EXPECT_EQ(engine.SetMixMatrix(gains, 8, 8), acf::kOK);
  ASSERT_EQ(fDriver.matrices.size(), 2u);
  EXPECT_EQ(fDriver.matrices[1].inputs, 0);
  EXPECT_EQ(fDriver.matrices[1].outputs, 0);
}

// An HD FireWire unit whose second pairs rank before the first swaps both
// directions' banks: 16 driver inputs are asked for with their indexes
// XOR 8, and the mix matrix is spread over 16 x 16 the same way.
TEST_F(AvidAudioTest, SwappedBanksExchangeTheHalvesOfRecordsAndMatrix) {
  AvidPlugIn::WinAudio& engine = Engine(36);
  fDriver.inputs = fDriver.outputs = 16;
  ASSERT_TRUE(engine.Initialize());
  avidtest::FakeAudioAPI api;
  api.present[0] = api.present[1] = 0xC;  // ADAT and SDI
  fState->fireWire->kind = 768;
  ASSERT_TRUE(fAdaptor->AcquireHardware());
  ASSERT_TRUE(fAdaptor->ConfigureAudio(&api));
  ASSERT_TRUE(fAdaptor->AreBanksSwapped(0));
  ASSERT_TRUE(fAdaptor->AreBanksSwapped(1));

  float gains[4 * 4] = {};
  gains[1 + 4 * 2] = 0.5f;  // input 1 to output 2
  ASSERT_EQ(engine.SetMixMatrix(gains, 4, 4), acf::kOK);
  ASSERT_EQ(fDriver.matrices.size(), 1u);
  EXPECT_EQ(fDriver.matrices[0].inputs, 16);
  EXPECT_EQ(fDriver.matrices[0].outputs, 16);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(fDriver.matrices[0].gains[i], i == (1 ^ 8) + 16 * (2 ^ 8) ? 0.5f : 0.0f) << i;

  engine.SetChannels(16, 16);
  ASSERT_EQ(engine.Prepare(true), acf::kOK);
  ASSERT_EQ(fDriver.records.size(), 32u);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(fDriver.records[i].isInput, ASIOTrue);
    EXPECT_EQ(fDriver.records[i].channelNum, i ^ 8);
    EXPECT_EQ(fDriver.records[16 + i].isInput, ASIOFalse);
    EXPECT_EQ(fDriver.records[16 + i].channelNum, i ^ 8);
  }
  engine.Stop();
}

// A driver that reports more than 16 channels a direction gets 16 records
// of each: the 32 records are never overrun.
TEST_F(AvidAudioTest, BufferRecordsAreBoundedAtSixteenADirection) {
  AvidPlugIn::WinAudio& engine = Engine(1);
  fDriver.inputs = 40;
  fDriver.outputs = 24;
  ASSERT_TRUE(engine.Initialize());
  engine.SetChannels(8, 0);
  ASSERT_EQ(engine.Prepare(false), acf::kOK);
  ASSERT_EQ(fDriver.records.size(), 32u);
  EXPECT_EQ(fDriver.records[15].channelNum, 15);
  EXPECT_EQ(fDriver.records[15].isInput, ASIOTrue);
  EXPECT_EQ(fDriver.records[31].channelNum, 15);
  EXPECT_EQ(fDriver.records[31].isInput, ASIOFalse);
  EXPECT_EQ(engine.RecordCount(), 32);
  engine.Stop();
}

TEST_F(AvidAudioTest, DriverMessagesAnswerResetAndTheExtendedTime) {
  Engine(1);
  EXPECT_EQ(AvidPlugIn::WinAudio::Message(kAsioSupportsTimeInfo, 0, nullptr, nullptr),
            static_cast<int32_t>(0x5A41524E));  // "ZARN", first letter most significant
  EXPECT_EQ(AvidPlugIn::WinAudio::Message(kAsioResetRequest, 0, nullptr, nullptr), 1);
  EXPECT_EQ(AvidPlugIn::WinAudio::Message(kAsioEngineVersion, 0, nullptr, nullptr), 0);
  fEngine.reset();
  EXPECT_EQ(AvidPlugIn::WinAudio::Message(kAsioSupportsTimeInfo, 0, nullptr, nullptr), 0);
}

}  // namespace
