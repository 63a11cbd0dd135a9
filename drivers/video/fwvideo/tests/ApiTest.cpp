// The control device and the numbered API from a user-mode client's and a
// kernel client's side, on a booted machine with one video node: sessions,
// the version check, client ids, notifications in the ring, what a closed
// handle takes with it, and the gateway.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/DriverApiSession.h"
#include "drivers/video/fwvideo/FWVideoDevice.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/IsocStream.h"
#include "drivers/video/fwvideo/FWVideoDeviceManager.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/fwvideo/FWVideoNodeEvents.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FWVideoSinks.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace {

using fwvideo_test::Status;
using fwvideo_test::UserClient;
using fwvideo_test::VideoMachine;

constexpr ULONG kTestTag = 0x56547354;  // "TsTV" in memory order

// A selector's record: the status address first, then its fields.
class Record {
 public:
  Record() { U64(0, reinterpret_cast<uint64_t>(&status)); }
  Record& U32(size_t at, uint32_t v) {
    std::memcpy(fBytes + at, &v, 4);
    return *this;
  }
  Record& U64(size_t at, uint64_t v) {
    std::memcpy(fBytes + at, &v, 8);
    return *this;
  }
  const void* Data() const { return fBytes; }
  Status status{};

 private:
  alignas(8) uint8_t fBytes[64] = {};
};

uint32_t Key(const UserClient::Record& r) {
  uint32_t key;
  std::memcpy(&key, r.payload.data() + 24, 4);
  return key;
}
uint32_t Field(const UserClient::Record& r, int n) {
  uint32_t v;
  std::memcpy(&v, r.payload.data() + 28 + 4 * n, 4);
  return v;
}

// Four NTSC DV frames (120000 bytes each) made by ffmpeg into `path`;
// empty, with the reason, when ffmpeg could not make them.
std::vector<uint8_t> MakeDif(const std::string& path, std::string* why) {
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 4 "
                           "-target ntsc-dv -f dv '" + path + "'";
  if (std::system(make.c_str()) != 0) {
    *why = "ffmpeg (scripts/packages.txt) must make the source: " + make;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What ffprobe reads in the bytes written to `path`: "codec,width,height,
// frames".
std::string ProbeDif(const std::string& path, const std::vector<uint8_t>& bytes) {
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string probe = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "'";
  std::string answer;
  if (FILE* pipe = popen(probe.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) answer += line;
    pclose(pipe);
  }
  return answer;
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fSlots = fMachine.Plug();
    ASSERT_EQ(fSlots.size(), 3u);
    ASSERT_NE(DriverApi::Existing(), nullptr);
  }
  std::unique_ptr<UserClient> OpenClient() {
    auto client = std::make_unique<UserClient>();
    EXPECT_TRUE(client->IsOpen());
    EXPECT_TRUE(client->OpenSession(kFWVideoOpenUser));
    return client;
  }
  uint32_t Register(UserClient& client, uint32_t kind = 1, Status* status = nullptr) {
    Record r;
    r.U32(8, kind).U32(12, 0xABCD0000 | kind);
    const uint32_t id = client.Call(kFWVideoApiRegisterClient, r.Data());
    if (status) *status = r.status;
    return id;
  }
  uint32_t NodeHandle(UserClient& client, uint32_t index) {
    Record r;
    r.U32(8, index);
    return client.Call(kFWVideoApiGetNthNode, r.Data());
  }
  // The node handle of the unit in the slot.
  uint32_t HandleOfRole(UserClient& client, hardware::FwVideoNode::Role role) {
    FWVideoDevice* device = FWVideoDevice::Of(fMachine.FunctionDevice(fSlots[static_cast<size_t>(role)]));
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t handle = NodeHandle(client, i);
      if (device && device->Node() && device->Node()->Handle() == handle) return handle;
    }
    return 0;
  }
  hardware::FwVideoNode& Node() {
    return std::dynamic_pointer_cast<hardware::FwVideoUnit>(fMachine.Hardware().Find(fSlots[0]))->Node();
  }
  Status WriteQuadlet(UserClient& client, uint32_t id, uint32_t node, uint32_t offset, uint32_t value) {
    Record r;
    r.U32(8, id).U32(12, node).U32(16, offset).U32(20, value);
    client.Call(kFWVideoApiWriteQuadlet, r.Data());
    return r.status;
  }

  // Sets the client's open stream up for capture of `buffers` buffers of
  // `frameBytes` in 480-byte packets, starts it, attaches every buffer,
  // starts the unit's capture and moves the clock until each buffer's
  // 'BCPT' came in order; answers the client's mapping of the buffers.
  std::vector<uint8_t> Capture(UserClient& client, uint32_t id, uint32_t node, uint32_t frameBytes,
                               uint32_t buffers) {
    using hardware::FwVideoNode;
    alignas(8) uint8_t setup[kIsocSetupBytes] = {};
    const uint32_t words[] = {kIsocSetupBytes, 0 /* receive */, 480, frameBytes, buffers};
    for (int i = 0; i < 5; ++i) std::memcpy(setup + 8 + 4 * i, &words[i], 4);
    Record setupRecord;
    setupRecord.U32(8, id).U64(12, reinterpret_cast<uint64_t>(setup)).U32(20, kIsocSetupBytes);
    client.Call(kFWVideoApiSetupIsoc, setupRecord.Data());
    EXPECT_EQ(setupRecord.status.code, 0u) << setupRecord.status.text;
    uint64_t mapped = 0;
    uint32_t channel = 0;
    std::memcpy(&mapped, setup, 8);
    std::memcpy(&channel, setup + 32, 4);
    EXPECT_LT(channel, 64u);
    if (mapped == 0) return {};
    Record start;
    start.U32(8, id);
    client.Call(kFWVideoApiStartIsoc, start.Data());
    EXPECT_EQ(start.status.code, 0u);
    for (uint32_t k = 0; k < buffers; ++k) {
      Record attach;
      attach.U32(8, id).U32(12, k).U32(16, 0);
      client.Call(kFWVideoApiAttachBuffer, attach.Data());
      EXPECT_EQ(attach.status.code, 0u) << k;
    }
    client.Drain();
    Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModeCapture);
    Node().SetRegister(FwVideoNode::kChannel, channel);
    const std::vector<uint8_t> go = {0, 0, 0, 1};
    std::dynamic_pointer_cast<hardware::FwVideoUnit>(fMachine.Hardware().Find(fSlots[1]))
        ->Write(FwVideoNode::kStreamControl, go.data(), 4, nullptr);
    std::vector<uint32_t> completed;
    for (int step = 0; step < 1000 && completed.size() < buffers; ++step) {
      platform::Clock::AdvanceMs(1);
      fMachine.Buses().Settle1394();
      platform::wdm::SettleKernel();
      platform::Clock::WaitForBlockedThreads(1, 5);
      for (const auto& r : client.Drain())
        if (Key(r) == FourCC("BCPT")) {
          EXPECT_EQ(Field(r, 0), node);
          completed.push_back(Field(r, 1));
        }
    }
    std::vector<uint32_t> order(buffers);
    for (uint32_t k = 0; k < buffers; ++k) order[k] = k;
    EXPECT_EQ(completed, order);
    const auto* memory = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(mapped));
    return std::vector<uint8_t>(memory, memory + static_cast<size_t>(frameBytes) * buffers);
  }

  VideoMachine fMachine;
  std::vector<uint32_t> fSlots;
};

TEST_F(ApiTest, VersionCheckAndNop) {
  auto client = OpenClient();
  struct Case {
    uint32_t version, answer;
  } cases[] = {{2, 0}, {3, 1}, {7, 1}, {1, 2}, {0, 2}};
  for (const Case& c : cases) EXPECT_EQ(client->Send(3, kFWVideoApiCheckVersion, c.version), c.answer) << c.version;
  EXPECT_EQ(client->Send(3, kFWVideoApiNop, 0), 1u);
  EXPECT_EQ(client->Send(3, 23, 0), 0u) << "an unknown selector";
}

TEST_F(ApiTest, SessionsOpenOncePerHandleAndTheKernelKindIsNotForUserRequestors) {
  UserClient client;
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(client.Send(3, kFWVideoApiNop, 0), 0u) << "no session yet";
  EXPECT_FALSE(client.OpenSession(kFWVideoOpenKernel));
  EXPECT_FALSE(client.OpenSession(0x1234));
  EXPECT_EQ(client.Ring(), nullptr);
  ASSERT_TRUE(client.OpenSession(kFWVideoOpenUser));
  ASSERT_NE(client.Ring(), nullptr);
  EXPECT_FALSE(client.OpenSession(kFWVideoOpenUser)) << "one session per handle";
  EXPECT_EQ(DriverApiSession::OpenSessions(), 1u);
  EXPECT_EQ(client.Send(2, 0, 0), 1u);
  EXPECT_EQ(DriverApiSession::OpenSessions(), 0u);
  EXPECT_EQ(client.Send(3, kFWVideoApiNop, 0), 0u);
}

TEST_F(ApiTest, ClientIdsStartAt800000AndAFreedIdComesBackLast) {
  auto a = OpenClient();
  auto b = OpenClient();
  Status status{};
  EXPECT_EQ(Register(*a, 0, &status), 0u) << "kind 0 is the kernel's";
  EXPECT_EQ(status.code, 6u);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < kFWVideoMaxClients; ++i) ids.push_back(Register(i % 2 ? *b : *a, 1 + i % 2));
  for (uint32_t i = 0; i < kFWVideoMaxClients; ++i) ASSERT_EQ(ids[i], kFWVideoFirstClientId + i) << i;
  EXPECT_EQ(Register(*a, 1, &status), 0u) << "the 129th";
  EXPECT_EQ(status.code, 6u);

  // Another session's id is unknown to the caller.
  Record wrong;
  wrong.U32(8, ids[1]);
  EXPECT_EQ(a->Call(kFWVideoApiUnregisterClient, wrong.Data()), 0u);
  EXPECT_EQ(wrong.status.code, 3u);
  EXPECT_EQ(DriverApi::Existing()->ClientCount(), kFWVideoMaxClients);

  for (uint32_t id : {ids[4], ids[8]}) {
    Record r;
    r.U32(8, id);
    a->Call(kFWVideoApiUnregisterClient, r.Data());
    EXPECT_EQ(r.status.code, 0u);
  }
  EXPECT_EQ(Register(*a), ids[4]);
  EXPECT_EQ(Register(*a), ids[8]);
}

TEST_F(ApiTest, AQuadletWriteIsPostedToTheOtherClientsExceptForOffsets8And28) {
  auto a = OpenClient();
  auto b = OpenClient();
  const uint32_t ida = Register(*a), idb = Register(*b);
  ASSERT_NE(ida, 0u);
  ASSERT_NE(idb, 0u);
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig);
  ASSERT_NE(node, 0u);
  a->Drain();
  b->Drain();
  struct Case {
    uint32_t offset;
    bool posted;
  } cases[] = {{52, true}, {8, false}, {28, false}, {56, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(WriteQuadlet(*a, ida, node, c.offset, 0x100 + c.offset).code, 0u) << c.offset;
    EXPECT_EQ(Node().Register(c.offset), 0x100 + c.offset);
    fMachine.Settle();
    EXPECT_TRUE(a->Drain().empty()) << "the writer hears nothing";
    const auto heard = b->Drain();
    if (!c.posted) {
      EXPECT_TRUE(heard.empty()) << c.offset;
      continue;
    }
    ASSERT_EQ(heard.size(), 1u) << c.offset;
    EXPECT_EQ(heard[0].type, kNotificationType);
    EXPECT_EQ(Key(heard[0]), FourCC("QWRT"));
    EXPECT_EQ(Field(heard[0], 0), node);
    EXPECT_EQ(Field(heard[0], 1), c.offset);
    EXPECT_EQ(Field(heard[0], 2), 0x100 + c.offset);
    uint32_t target;
    std::memcpy(&target, heard[0].payload.data(), 4);
    EXPECT_EQ(target, 0xABCD0001u) << "the client's target";
  }
  // A client id of another session writes nothing.
  EXPECT_EQ(WriteQuadlet(*a, idb, node, 52, 7).code, 3u);
  EXPECT_EQ(Node().Register(52), 0x100u + 52);
}

TEST_F(ApiTest, TheRingHoldsAtMost1023RecordsAndSignalsTheEvent) {
  auto a = OpenClient();
  auto b = OpenClient();
  const uint32_t ida = Register(*a);
  ASSERT_NE(Register(*b), 0u);
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig);
  b->Drain();
  ResetEvent(b->Event());
  for (uint32_t i = 0; i < kFWVideoRingRecords + 8; ++i) ASSERT_EQ(WriteQuadlet(*a, ida, node, 544, i).code, 0u);
  EXPECT_EQ(WaitForSingleObject(b->Event(), 0), WAIT_OBJECT_0);
  const auto heard = b->Drain();
  ASSERT_EQ(heard.size(), kFWVideoRingRecords - 1);
  EXPECT_EQ(Field(heard.front(), 2), 0u);
  EXPECT_EQ(Field(heard.back(), 2), kFWVideoRingRecords - 2) << "the later ones were dropped";
  ASSERT_EQ(WriteQuadlet(*a, ida, node, 544, 77).code, 0u);
  const auto after = b->Drain();
  ASSERT_EQ(after.size(), 1u) << "room again once read";
  EXPECT_EQ(Field(after[0], 2), 77u);
}

TEST_F(ApiTest, ClosingTheHandleUnregistersItsClientsAndReleasesTheirClaims) {
  auto a = OpenClient();
  auto b = OpenClient();
  const uint32_t ida = Register(*a), idb = Register(*b);
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig);
  Record claim;
  claim.U32(8, ida).U32(12, node).U32(16, FourCC("isoc")).U32(20, 1);
  a->Call(kFWVideoApiSetNodeProperty, claim.Data());
  ASSERT_EQ(claim.status.code, 0u);
  Record read;
  read.U32(8, idb).U32(12, node).U32(16, FourCC("isoc"));
  EXPECT_EQ(b->Call(kFWVideoApiGetNodeProperty, read.Data()), 1u);
  EXPECT_EQ(DriverApi::Existing()->ClientCount(), 2u);

  a.reset();
  fMachine.Settle();
  EXPECT_EQ(DriverApi::Existing()->ClientCount(), 1u);
  EXPECT_EQ(DriverApiSession::OpenSessions(), 1u);
  EXPECT_EQ(b->Call(kFWVideoApiGetNodeProperty, read.Data()), 0u) << "the claim went with its client";
  EXPECT_EQ(Register(*b), kFWVideoFirstClientId + 2) << "a freed id waits at the end of the pool";
}

// Clients of kind 2 hold a use of the device manager; the close of their
// session pays every one back, so the last unit's removal can delete the
// control device.
TEST_F(ApiTest, DeviceHoldingClientsDoNotKeepTheControlDeviceAfterTheirHandleCloses) {
  FWVideoDeviceManager* manager = FWVideoManager();
  {
    auto a = OpenClient();
    ASSERT_NE(Register(*a, 2), 0u);
    ASSERT_NE(Register(*a, 2), 0u);
    ASSERT_NE(Register(*a, 2), 0u);
  }
  fMachine.Settle();
  fMachine.Pull(fSlots);
  EXPECT_EQ(manager->ControlDevice(), nullptr);
  EXPECT_FALSE(manager->HasBus());
}

TEST_F(ApiTest, BusResetsArePostedAsBUSR) {
  auto a = OpenClient();
  ASSERT_NE(Register(*a), 0u);
  a->Drain();
  fMachine.Buses().Reset1394();
  fMachine.Buses().Reset1394();
  fMachine.Settle();
  int resets = 0;
  for (const auto& r : a->Drain()) resets += Key(r) == FourCC("BUSR");
  EXPECT_GE(resets, 1);
  EXPECT_LE(resets, 2 * 3);
  // The nodes read their registers with the new generation.
  Node().SetRegister(0x80000040, 0x5150);
  Record r;
  r.U32(8, HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig)).U32(12, 0x80000040);
  EXPECT_EQ(a->Call(kFWVideoApiReadQuadlet, r.Data()), 0x5150u);
  EXPECT_EQ(r.status.code, 0u);
}

// The gateway is for kernel clients: a user request for it answers 0 and
// leaves the record alone; a kernel request with the raw code gets it, and
// a kernel session through it hears its notifications by function.
struct KernelHeard {
  int calls = 0;
  uint32_t lastKey = 0;
  uint32_t lastRegister = 0;
};
KernelHeard gHeard;

TEST_F(ApiTest, TheGatewayIsForKernelClientsOnly) {
  auto user = OpenClient();
  alignas(8) uint8_t record[32];
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(user->Send(5, 0, reinterpret_cast<uint64_t>(record)), 0u);
  for (uint8_t byte : record) ASSERT_EQ(byte, 0xEE);
  // Clearing writes the zero entry, and only there.
  EXPECT_EQ(user->Send(6, 0, reinterpret_cast<uint64_t>(record)), 1u);
  for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(record[i], i >= 16 && i < 24 ? 0 : 0xEE) << i;

  PDEVICE_OBJECT control = FWVideoManager()->ControlDevice();
  ASSERT_NE(control, nullptr);
  uint64_t entry = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(kFWVideoRawGatewayCode, control, nullptr, 0, &entry, sizeof entry, FALSE,
                                           &done, &io);
  ASSERT_NE(irp, nullptr);
  if (IoCallDriver(control, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  ASSERT_EQ(io.Status, STATUS_SUCCESS);
  ASSERT_EQ(entry, reinterpret_cast<uint64_t>(DriverApiSession::GatewayEntry()));
  auto gateway = reinterpret_cast<DriverApiSession::Gateway>(entry);

  auto* header = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kHeaderBytes, kTestTag));
  ASSERT_NE(header, nullptr);
  std::memset(header, 0, kHeaderBytes);
  using Function = void (*)(void*, ULONG, const void*, ULONG);
  Function heard = [](void*, ULONG type, const void* payload, ULONG length) {
    // The unit's own status reports (register 28) come to every client
    // whenever the node arms its address; the writes are counted.
    const auto* n = static_cast<const FWVideoNotification*>(payload);
    if (type == kNotificationType && length == sizeof(FWVideoNotification) && n->key == FourCC("QWRT") && n->b == 28)
      return;
    ++gHeard.calls;
    if (type == kNotificationType && length == sizeof(FWVideoNotification)) {
      gHeard.lastKey = n->key;
      gHeard.lastRegister = n->b;
    }
  };
  const uint64_t function = reinterpret_cast<uint64_t>(heard);
  std::memcpy(header + kHeaderCallbackAt, &function, 8);
  gHeard = {};
  ASSERT_EQ(gateway(header, 1, 0, kFWVideoOpenKernel, nullptr, nullptr), 1u);
  EXPECT_EQ(gateway(header, 3, kFWVideoApiCheckVersion, kFWVideoApiVersion, nullptr, nullptr), 0u);
  Record r;
  r.U32(8, 0).U32(12, 0x4B);
  const uint32_t kernelId = gateway(header, 3, kFWVideoApiRegisterClient, reinterpret_cast<uint64_t>(r.Data()),
                                    nullptr, nullptr);
  EXPECT_EQ(r.status.code, 0u);
  ASSERT_NE(kernelId, 0u) << "kind 0 from the kernel";
  // The user client writes; the kernel client hears it.
  const uint32_t userId = Register(*user);
  EXPECT_EQ(WriteQuadlet(*user, userId, HandleOfRole(*user, hardware::FwVideoNode::Role::kConfig), 544, 9).code, 0u);
  EXPECT_EQ(gHeard.calls, 1);
  EXPECT_EQ(gHeard.lastKey, FourCC("QWRT"));
  EXPECT_EQ(gHeard.lastRegister, 544u);
  EXPECT_EQ(gateway(header, 2, 0, 0, nullptr, nullptr), 1u);
  EXPECT_EQ(DriverApi::Existing()->ClientCount(), 1u) << "the kernel session's client left with it";
  ExFreePoolWithTag(header, kTestTag);
}

// The isochronous selectors end to end: a user client opens the isochronous
// node's stream, sets it up for capture with its buffers mapped into its
// own process, starts it and attaches every buffer; the unit's frames
// arrive in the mapping with a 'BCPT' for each buffer in the client's ring.
TEST_F(ApiTest, ACaptureThroughTheApiFillsTheClientsMappingAndPostsBCPT) {
  using hardware::FwVideoNode;
  auto a = OpenClient();
  auto b = OpenClient();
  const uint32_t id = Register(*a), other = Register(*b);
  const uint32_t node = HandleOfRole(*a, FwVideoNode::Role::kIsoc);
  ASSERT_NE(node, 0u);
  Record open;
  open.U32(8, id).U32(12, node);
  a->Call(kFWVideoApiOpenIsoc, open.Data());
  ASSERT_EQ(open.status.code, 0u) << open.status.text;
  Record taken;
  taken.U32(8, other).U32(12, node);
  b->Call(kFWVideoApiOpenIsoc, taken.Data());
  EXPECT_EQ(taken.status.code, 11u) << "one client's stream";

  Record foreign;
  foreign.U32(8, other).U32(12, 0);
  b->Call(kFWVideoApiAttachBuffer, foreign.Data());
  EXPECT_EQ(foreign.status.code, 3u) << "b has no stream";

  constexpr uint32_t kFrame = 4800, kBuffers = 4;
  Node().SetFrameBytes(kFrame);
  const std::vector<uint8_t> captured = Capture(*a, id, node, kFrame, kBuffers);
  ASSERT_EQ(captured.size(), kFrame * kBuffers);
  for (uint32_t k = 0; k < kBuffers; ++k)
    EXPECT_EQ(std::vector<uint8_t>(captured.begin() + k * kFrame, captured.begin() + (k + 1) * kFrame),
              Node().SourceFrame(k))
        << k;

  // The handle's close ends the stream and frees the node for another.
  a.reset();
  fMachine.Settle();
  b->Call(kFWVideoApiOpenIsoc, taken.Data());
  EXPECT_EQ(taken.status.code, 0u) << taken.status.text;
}

// Client addresses are checked before the driver touches them: a record,
// a status or a buffer in kernel memory or on an unmapped page fails the
// request, leaves the memory alone, and the session goes on.
TEST_F(ApiTest, ClientAddressesInKernelOrUnmappedMemoryFailTheRequestAndTouchNothing) {
  auto a = OpenClient();
  const uint32_t id = Register(*a);
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig);
  auto* kernel = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, 4096, kTestTag));
  ASSERT_NE(kernel, nullptr);
  std::memset(kernel, 0x5A, 4096);
  void* unmapped = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unmapped, MAP_FAILED);

  Record statusInKernel;
  statusInKernel.U64(0, reinterpret_cast<uint64_t>(kernel));
  // The RS-422 node holds a timecode record to read.
  const uint32_t deck = HandleOfRole(*a, hardware::FwVideoNode::Role::kRs422);
  Record enable;
  enable.U32(8, id).U32(12, deck).U32(16, 128).U32(20, 1);
  a->Call(kFWVideoApiSetNodeProperty, enable.Data());
  ASSERT_EQ(enable.status.code, 0u);
  const uint8_t timecode[4] = {1, 2, 3, 4};
  ASSERT_TRUE(Node().DeckSend(2, timecode, {0, 0, 0, 0}));
  fMachine.Settle();
  Record readIntoKernel;
  readIntoKernel.U32(8, deck).U64(12, reinterpret_cast<uint64_t>(kernel)).U32(20, 64);
  struct Case {
    const char* name;
    uint32_t selector;
    const void* record;
  } cases[] = {
      {"a record in kernel memory", kFWVideoApiGetNodeCount, kernel},
      {"a record on an unmapped page", kFWVideoApiGetNodeCount, unmapped},
      {"a status in kernel memory", kFWVideoApiGetNodeCount, statusInKernel.Data()},
      {"a read into kernel memory", kFWVideoApiReadBlock, readIntoKernel.Data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BOOL ok = TRUE;
    const uint32_t result = a->Send(3, c.selector, reinterpret_cast<uint64_t>(c.record), &ok);
    EXPECT_TRUE(!ok || result == 0) << result;
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(kernel[i], 0x5A) << i;
    EXPECT_EQ(a->Send(3, kFWVideoApiNop, 0), 1u) << "the session goes on";
  }
  // A session header in kernel memory is refused.
  UserClient other;
  std::memcpy(kernel, other.Header(), kHeaderBytes);
  other.SetHeaderAddress(kernel);
  EXPECT_FALSE(other.OpenSession(kFWVideoOpenUser));
  EXPECT_EQ(std::memcmp(kernel, other.Header(), kHeaderBytes), 0) << "the kernel copy was not written";
  EXPECT_EQ(DriverApiSession::OpenSessions(), 1u);
  EXPECT_EQ(DriverApi::Existing()->ClientCount(), 1u);
  // The record the failed read took is gone; the next one arrives.
  alignas(8) uint8_t user[64] = {};
  ASSERT_TRUE(Node().DeckSend(2, timecode, {0, 0, 0, 0}));
  fMachine.Settle();
  Record readIntoUser;
  readIntoUser.U32(8, deck).U64(12, reinterpret_cast<uint64_t>(user)).U32(20, 64);
  EXPECT_EQ(a->Call(kFWVideoApiReadBlock, readIntoUser.Data()), 19u);
  EXPECT_EQ(std::memcmp(user, "ZARN422", 7), 0);
  Record still;
  still.U32(8, id).U32(12, node).U32(16, FourCC("isoc"));
  a->Call(kFWVideoApiGetNodeProperty, still.Data());
  EXPECT_EQ(still.status.code, 0u);
  munmap(unmapped, 4096);
  ExFreePoolWithTag(kernel, kTestTag);
}

// A configuration stored from the client's memory and uploaded: the unit
// hears it whole; a length above the limit is refused before anything is
// read.
TEST_F(ApiTest, AConfigurationFromTheClientsMemoryIsStoredAndUploaded) {
  auto a = OpenClient();
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kConfig);
  std::vector<uint8_t> config(5000);
  for (size_t i = 0; i < config.size(); ++i) config[i] = static_cast<uint8_t>(i * 13 + 1);
  Record tooLong;
  tooLong.U32(8, node).U32(12, 1).U64(16, reinterpret_cast<uint64_t>(config.data())).U32(24, (16u << 20) + 1);
  a->Call(kFWVideoApiUploadConfig, tooLong.Data());
  EXPECT_EQ(tooLong.status.code, 6u);
  Record store;
  store.U32(8, node).U32(12, 1).U64(16, reinterpret_cast<uint64_t>(config.data())).U32(24, 5000);
  a->Call(kFWVideoApiUploadConfig, store.Data());
  ASSERT_EQ(store.status.code, 0u) << store.status.text;
  Record upload;
  upload.U32(8, node).U32(12, 2);
  a->Call(kFWVideoApiUploadConfig, upload.Data());
  ASSERT_EQ(upload.status.code, 0u) << upload.status.text;
  fMachine.Settle();
  ASSERT_EQ(Node().Uploads().size(), 1u);
  EXPECT_EQ(Node().Uploads()[0], config);
}

// A DIF file made by ffmpeg (four 120000-byte NTSC frames) as the unit's
// source: captured through the API, the buffers are the file's frames,
// and ffprobe reads them back as four 720x480 DV frames.
TEST_F(ApiTest, ACapturedDifFileIsTheFileAgainAndFfprobeReadsIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zarn-fwvideo-dif-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string source = (folder / "source.dif").string(), captured = (folder / "captured.dif").string();
  std::string why;
  const std::vector<uint8_t> file = MakeDif(source, &why);
  ASSERT_EQ(file.size(), 480000u) << why;
  ASSERT_TRUE(Node().SetFrameSource("file:" + source));
  constexpr uint32_t kFrame = 120000, kBuffers = 4;
  Node().SetFrameBytes(kFrame);

  auto a = OpenClient();
  const uint32_t id = Register(*a);
  const uint32_t node = HandleOfRole(*a, hardware::FwVideoNode::Role::kIsoc);
  Record open;
  open.U32(8, id).U32(12, node);
  a->Call(kFWVideoApiOpenIsoc, open.Data());
  ASSERT_EQ(open.status.code, 0u) << open.status.text;
  const std::vector<uint8_t> bytes = Capture(*a, id, node, kFrame, kBuffers);
  ASSERT_EQ(bytes.size(), 480000u);
  EXPECT_TRUE(bytes == file) << "the captured buffers differ from the file";
  EXPECT_EQ(ProbeDif(captured, bytes), "dvvideo,720,480,4\n");
  fs::remove_all(folder);
}

// The same file played through the API: continuous playback asked for by
// property, the client's mapping filled with the file's frames and each
// buffer attached a buffer's time after the one before; the unit's sink
// gets the file back, and ffprobe reads it.
TEST_F(ApiTest, ADifFilePlayedThroughTheApiReachesTheUnitsSinkWhole) {
  using hardware::FwVideoNode;
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zarn-fwvideo-play-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string source = (folder / "source.dif").string(), played = (folder / "played.dif").string();
  std::string why;
  const std::vector<uint8_t> file = MakeDif(source, &why);
  constexpr uint32_t kFrame = 120000, kBuffers = 4;
  ASSERT_EQ(file.size(), kFrame * kBuffers) << why;
  Node().SetFrameBytes(kFrame);

  auto a = OpenClient();
  const uint32_t id = Register(*a);
  const uint32_t node = HandleOfRole(*a, FwVideoNode::Role::kIsoc);
  Record open;
  open.U32(8, id).U32(12, node);
  a->Call(kFWVideoApiOpenIsoc, open.Data());
  ASSERT_EQ(open.status.code, 0u) << open.status.text;
  alignas(8) uint8_t setup[kIsocSetupBytes] = {};
  const uint32_t words[] = {kIsocSetupBytes, 1 /* transmit */, 480, kFrame, kBuffers};
  for (int i = 0; i < 5; ++i) std::memcpy(setup + 8 + 4 * i, &words[i], 4);
  Record setupRecord;
  setupRecord.U32(8, id).U64(12, reinterpret_cast<uint64_t>(setup)).U32(20, kIsocSetupBytes);
  a->Call(kFWVideoApiSetupIsoc, setupRecord.Data());
  ASSERT_EQ(setupRecord.status.code, 0u) << setupRecord.status.text;
  uint64_t mapped = 0;
  uint32_t channel = 0;
  std::memcpy(&mapped, setup, 8);
  std::memcpy(&channel, setup + 32, 4);
  ASSERT_NE(mapped, 0u);
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(mapped)), file.data(), file.size());
  Record continuous;
  continuous.U32(8, id).U32(12, node).U32(16, FourCC("cpbk")).U32(20, 1);
  a->Call(kFWVideoApiSetNodeProperty, continuous.Data());
  ASSERT_EQ(continuous.status.code, 0u);

  Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModePlayback);
  Node().SetRegister(FwVideoNode::kChannel, channel);
  Node().SetRegister(FwVideoNode::kStreamControl, 1);
  Record start;
  start.U32(8, id);
  a->Call(kFWVideoApiStartIsoc, start.Data());
  ASSERT_EQ(start.status.code, 0u);
  Record now;
  now.U32(8, id).U32(12, node).U32(16, 4);
  const ULONG s0 = cycle_time::Add(a->Call(kFWVideoApiGetNodeProperty, now.Data()), 40);
  for (uint32_t k = 0; k < kBuffers; ++k) {
    Record attach;
    attach.U32(8, id).U32(12, k).U32(16, cycle_time::Add(s0, static_cast<LONG>(k * 250)));
    a->Call(kFWVideoApiAttachBuffer, attach.Data());
    ASSERT_EQ(attach.status.code, 0u) << k;
  }
  size_t completed = 0;
  for (int step = 0; step < 1000 && completed < kBuffers; ++step) {
    platform::Clock::AdvanceMs(1);
    fMachine.Buses().Settle1394();
    platform::wdm::SettleKernel();
    platform::Clock::WaitForBlockedThreads(1, 5);
    for (const auto& r : a->Drain()) completed += Key(r) == FourCC("BCPT");
  }
  ASSERT_EQ(completed, kBuffers);
  const auto frames = Node().PlayedFrames();
  ASSERT_EQ(frames.size(), kBuffers);
  std::vector<uint8_t> bytes;
  for (const auto& frame : frames) bytes.insert(bytes.end(), frame.begin(), frame.end());
  EXPECT_TRUE(bytes == file) << "the unit's sink differs from the file";
  EXPECT_EQ(ProbeDif(played, bytes), "dvvideo,720,480,4\n");
  fs::remove_all(folder);
}

// The ring's records carry payloads of up to 256 bytes in place; an empty
// payload goes by its address; the record before the reader's is never
// written.
TEST(FWVideoRingSinkTest, PayloadsUpTo256BytesAndAFullRingRefuses) {
  VideoMachine m(/*softwareBus=*/false);
  alignas(8) UCHAR header[kHeaderBytes] = {};
  const uint32_t magic = kHeaderMagic, magic2 = kHeaderMagic2, size = kHeaderBytes;
  std::memcpy(header + kHeaderMagicAt, &magic, 4);
  std::memcpy(header + kHeaderSizeAt, &size, 4);
  std::memcpy(header + kHeaderMagic2At, &magic2, 4);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const uint64_t handle = reinterpret_cast<uint64_t>(event);
  std::memcpy(header + kHeaderEventAt, &handle, 8);
  std::unique_ptr<FWVideoRingSink> sink(FWVideoRingSink::Create(header, UserMode));
  ASSERT_NE(sink, nullptr);
  uint64_t ringAddress = 0;
  std::memcpy(&ringAddress, header + kHeaderRingAt, 8);
  ASSERT_EQ(ringAddress, reinterpret_cast<uint64_t>(sink->UserRing()));
  auto* ring = static_cast<UCHAR*>(sink->UserRing());

  UCHAR payload[257];
  for (int i = 0; i < 257; ++i) payload[i] = static_cast<UCHAR>(i * 7);
  EXPECT_FALSE(sink->Post(5, payload, 257, 0));
  EXPECT_TRUE(sink->Post(5, payload, 256, 1));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(sink->Post(6, payload, 0, 0));
  uint32_t type = 0, write = 0;
  uint64_t address = 1;
  std::memcpy(&type, ring + kRecordTypeAt, 4);
  std::memcpy(&address, ring + kRecordPayloadAddressAt, 8);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(ring[kRecordFlagAt], 1);
  EXPECT_EQ(std::memcmp(ring + kRecordPayloadAt, payload, 256), 0);
  std::memcpy(&address, ring + kRingRecordBytes + kRecordPayloadAddressAt, 8);
  EXPECT_EQ(address, reinterpret_cast<uint64_t>(payload));
  std::memcpy(&write, ring + kRingWriteIndexAt, 4);
  EXPECT_EQ(write, 2u);

  int accepted = 2;
  while (accepted < 2000 && sink->Post(1, payload, 40, 0)) ++accepted;
  EXPECT_EQ(accepted, static_cast<int>(kFWVideoRingRecords) - 1);
  std::memcpy(&write, ring + kRingWriteIndexAt, 4);
  EXPECT_EQ(write, kFWVideoRingRecords - 1);
  std::memcpy(ring + kRingReadIndexAt, &write, 4);  // read everything
  EXPECT_TRUE(sink->Post(1, payload, 40, 0));
  // A header whose magic or size was overwritten takes no more records.
  for (size_t at : {kHeaderMagicAt, kHeaderSizeAt, kHeaderMagic2At}) {
    uint32_t saved;
    std::memcpy(&saved, header + at, 4);
    const uint32_t wrong = saved ^ 1;
    std::memcpy(header + at, &wrong, 4);
    EXPECT_FALSE(sink->Post(1, payload, 40, 0)) << at;
    std::memcpy(header + at, &saved, 4);
  }
  EXPECT_TRUE(sink->Post(1, payload, 40, 0));
  sink.reset();
  CloseHandle(event);
}

}  // namespace
