// The records of the PCI video service client byte by byte: a filter
// above the service host's control device writes down every call-method
// request the library sends (its 32-byte call block and a copy of the
// input record) before passing it on to the PCI video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/tests/RequestRecorder.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

constexpr uint32_t kCallMethodCode = 0x222017;

// One call-method request as the driver below receives it: the 32-byte
// call block, and the input record it points at, copied as it was sent.
struct Call {
  uint32_t blockBytes = 0, outputBytes = 0;
  uint32_t connection = 0, selector = 0, inSize = 0, outSize = 0;
  uint64_t inAddress = 0, outAddress = 0;
  std::vector<uint8_t> input;
  uint32_t Word(size_t at) const { return Load<uint32_t>(at); }
  uint64_t Quad(size_t at) const { return Load<uint64_t>(at); }
  template <typename T>
  T Load(size_t at) const {
    T value{};
    if (at + sizeof value <= input.size()) std::memcpy(&value, input.data() + at, sizeof value);
    return value;
  }
};

// Copies the input record while the caller's block still points at it.
void CopyInputRecord(RecordedRequest& request) {
  if (request.code != kCallMethodCode || request.input.size() < 32) return;
  const uint32_t size = request.Word(8);
  const uint64_t address = request.Quad(16);
  if (!address || size > 4096) return;
  const auto* in = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  request.extra.assign(in, in + size);
}

class PCIVideoCallRecordsTest : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    Plug("pcie Sarvex product=pcivideo model=2");
    PCIVideoUserServiceHost& host = PCIVideoUserServiceHost::Instance();
    ASSERT_TRUE(host.IsOpen() || host.Open());
    const auto services = host.FindServices("com_zarn_driver_PCIVideo_Device");
    ASSERT_EQ(services.size(), 1u);
    fService = services[0];
    fRecorder = std::make_unique<RequestRecorder>(*fMachine, u"\\Device\\ZARNPCIVideoServiceHost", CopyInputRecord);
    ASSERT_TRUE(fRecorder->Attached());
  }
  void TearDown() override {
    if (fRecorder) {
      // No request of the library may be inside the filter when it goes.
      PCIVideoUserServiceHost::Instance().Close();
      EXPECT_TRUE(fRecorder->Detach());
      fRecorder.reset();
    }
    VideoMachineFixture::TearDown();
  }
  // The call-method requests recorded since the last time.
  std::vector<Call> Taken() {
    std::vector<Call> calls;
    for (const RecordedRequest& request : fRecorder->Take()) {
      if (request.code != kCallMethodCode) continue;
      Call call;
      call.blockBytes = request.inputBytes;
      call.outputBytes = request.outputBytes;
      call.connection = request.Word(0);
      call.selector = request.Word(4);
      call.inSize = request.Word(8);
      call.outSize = request.Word(12);
      call.inAddress = request.Quad(16);
      call.outAddress = request.Quad(24);
      call.input = request.extra;
      calls.push_back(std::move(call));
    }
    return calls;
  }
  uint32_t fService = 0;
  std::unique_ptr<RequestRecorder> fRecorder;
};

TEST_F(PCIVideoCallRecordsTest, EachSelectorCarriesItsRecordSizes) {
  PCIVideoServiceClient client(fService, nullptr, kUserClientTypeConfig);
  ASSERT_TRUE(client.OpenedSuccessfully());
  Taken();
  void* frames = std::aligned_alloc(4096, 1 << 20);
  uint32_t counter = 0, value = 0;
  uint64_t time = 0;
  bool pending = false, locked = false, present = false;
  uint8_t nine[128] = {};
  struct Expected {
    const char* method;
    uint32_t selector, in, out;
  };
  const Expected table[] = {
      {"MapBuffer", 0, 20, 4},         {"UnmapBuffer", 1, 1, 4},        {"StartVideo", 2, 16, 8},
      {"StopVideo", 3, 1, 4},          {"SendTimecode", 5, 12, 4},      {"SetVideoActive", 6, 4, 4},
      {"GetDeviceStatus", 7, 1, 8},    {"ReadQuadlet", 8, 4, 20},       {"ReadQuadlets", 8, 4, 20},
      {"WriteQuadlets", 9, 20, 4},     {"SetIsochPriority", 10, 260, 8}, {"GetVideoClientName", 11, 1, 260},
      {"WaitForNthFrame", 12, 8, 4},   {"SetProperty", 13, 8, 4},       {"GetProperty", 14, 4, 8},
      {"GetFrameTimeInfo", 15, 1, 20}, {"Send9Pin", 21, 9, 4},          {"Receive9Pin", 22, 1, 136},
  };
  RunWhile([&] {
    client.MapBuffer(frames, 1 << 20, true);
    client.UnmapBuffer();
    client.StartVideo(4, 0, &counter, pending);
    client.StopVideo();
    client.SendTimecode(0x01020304, 1, 7);
    client.SetVideoActive(true);
    client.GetDeviceStatus(locked, present);
    client.ReadQuadlet(0, value);
    client.ReadQuadlets(0x30, value, value, value, value);
    client.WriteQuadlets(200, 1, 2, 3, 4);
    client.SetIsochPriority(10, u"Capture");
    client.GetVideoClientName();
    client.WaitForNthFrame(-3, 0);
    client.SetProperty(13, 5);
    client.GetProperty(12, value);
    client.GetFrameTimeInfo(value, time);
    client.Send9Pin(nine, 2, true);
    client.Receive9Pin(nine, sizeof nine);
  });
  std::free(frames);
  const std::vector<Call> calls = Taken();
  ASSERT_EQ(calls.size(), std::size(table));
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const Expected& want = table[i];
    EXPECT_EQ(call.blockBytes, 32u) << want.method;
    EXPECT_EQ(call.outputBytes, 0u) << want.method << ": the request has no output buffer";
    EXPECT_EQ(call.connection, client.GetHandle()) << want.method;
    EXPECT_EQ(call.selector, want.selector) << want.method;
    EXPECT_EQ(call.inSize, want.in) << want.method;
    EXPECT_EQ(call.outSize, want.out) << want.method;
    EXPECT_NE(call.inAddress, 0u) << want.method;
    EXPECT_NE(call.outAddress, 0u) << want.method;
  }
}

TEST_F(PCIVideoCallRecordsTest, TheInputRecordsCarryTheirFieldsAtTheirOffsets) {
  PCIVideoServiceClient client(fService, nullptr, kUserClientTypeConfig);
  ASSERT_TRUE(client.OpenedSuccessfully());
  Taken();
  alignas(4096) static uint8_t buffer[8192];
  uint32_t counter = 0;
  bool pending = false;
  std::u16string longName;
  for (int i = 0; i < 200; ++i) longName += static_cast<char16_t>(u'a' + i % 26);
  const uint8_t bytes[8] = {0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  uint8_t small[64];
  RunWhile([&] {
    client.MapBuffer(buffer, sizeof buffer, true);
    client.MapBuffer(buffer, sizeof buffer, false);
    client.StartVideo(6, 40, &counter, pending);
    client.SendTimecode(0x11223344, 1, 9);
    client.SetVideoActive(true);
    client.WriteQuadlets(0x1C8, 5, 6, 7, 8);
    client.SetIsochPriority(7, longName.c_str());
    client.WaitForNthFrame(-2, 33);
    client.SetProperty(13, 77);
    client.Send9Pin(bytes, 8, false);   // more than 7: nothing is sent
    client.Send9Pin(bytes, 0, false);   // a record of count 0
    client.Send9Pin(bytes, 7, true);
    client.Receive9Pin(small, sizeof small);  // too small: no call
  });
  const std::vector<Call> calls = Taken();
  ASSERT_EQ(calls.size(), 11u);
  const uint64_t bufferAddress = reinterpret_cast<uintptr_t>(buffer);
  // MapBuffer: address, byte count, direction.
  EXPECT_EQ(calls[0].Quad(0), bufferAddress);
  EXPECT_EQ(calls[0].Quad(8), sizeof buffer);
  EXPECT_EQ(calls[0].Word(16), 1u) << "capture";
  EXPECT_EQ(calls[1].Word(16), 0u) << "playback";
  // StartVideo: slots, wait, the frame counter's address.
  EXPECT_EQ(calls[2].Word(0), 6u);
  EXPECT_EQ(calls[2].Word(4), 40u);
  EXPECT_EQ(calls[2].Quad(8), reinterpret_cast<uintptr_t>(&counter));
  EXPECT_EQ(calls[3].Word(0), 0x11223344u);
  EXPECT_EQ(calls[3].Word(4), 1u);
  EXPECT_EQ(calls[3].Word(8), 9u);
  EXPECT_EQ(calls[4].Word(0), 1u);
  const uint32_t quadlets[5] = {0x1C8, 5, 6, 7, 8};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(calls[5].Word(4 * i), quadlets[i]) << "word " << i;
  // SetIsochPriority: the priority, then 127 units of the name and a zero.
  const Call& priority = calls[6];
  EXPECT_EQ(priority.Word(0), 7u);
  std::u16string sent(127, u'\0');
  std::memcpy(sent.data(), priority.input.data() + 4, 127 * 2);
  EXPECT_EQ(sent, longName.substr(0, 127));
  EXPECT_EQ(priority.input[4 + 254], 0);
  EXPECT_EQ(priority.input[4 + 255], 0);
  EXPECT_EQ(static_cast<int32_t>(calls[7].Word(0)), -2);
  EXPECT_EQ(calls[7].Word(4), 33u);
  EXPECT_EQ(calls[8].Word(0), 13u);
  EXPECT_EQ(calls[8].Word(4), 77u);
  // Send9Pin: count, the data bytes, the flag.
  EXPECT_EQ(calls[9].selector, 21u);
  EXPECT_EQ(calls[9].input[0], 0) << "count 0";
  EXPECT_EQ(calls[9].input[8], 0);
  const Call& seven = calls[10];
  EXPECT_EQ(seven.selector, 21u);
  EXPECT_EQ(seven.input[0], 7);
  EXPECT_EQ(std::memcmp(seven.input.data() + 1, bytes, 7), 0);
  EXPECT_EQ(seven.input[8], 1) << "the flag";
}

}  // namespace
