// Buffer periods through the real control device with the client library:
// registration with its three targets, buffer-switch and tick records
// every period with positions advancing by a period, idle periods with
// ticks while nobody streams, the overlap event, and what a handle's close
// leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/win32/files.h"
#include "platform/win32/sync_objects.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/wave/client/KernelClient.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

namespace {

struct Record {
  uint32_t kind;
  std::vector<uint32_t> words;
  int64_t position = 0;
};

class Collector {
 public:
  void Add(Record r) {
    std::lock_guard<std::mutex> lock(fMutex);
    fRecords.push_back(std::move(r));
    fChanged.notify_all();
  }
  // Waits (real time, bounded) until `count` records of the kind arrived.
  bool WaitFor(uint32_t kind, size_t count) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return CountLocked(kind) >= count; });
  }
  std::vector<Record> Of(uint32_t kind) {
    std::lock_guard<std::mutex> lock(fMutex);
    std::vector<Record> out;
    for (auto& r : fRecords)
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  size_t Count(uint32_t kind) {
    std::lock_guard<std::mutex> lock(fMutex);
    return CountLocked(kind);
  }

 private:
  size_t CountLocked(uint32_t kind) const {
    size_t n = 0;
    for (auto& r : fRecords) n += r.kind == kind;
    return n;
  }
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<Record> fRecords;
};

Collector* Of(uint64_t context) { return reinterpret_cast<Collector*>(static_cast<uintptr_t>(context)); }
int64_t PositionOf(const void* stamp) {
  int64_t p;
  std::memcpy(&p, stamp, sizeof p);
  return p;
}
void OnBuffer(uint64_t context, const void* stamp, uint64_t current, uint64_t other) {
  Of(context)->Add({0, {static_cast<uint32_t>(current), static_cast<uint32_t>(other)}, PositionOf(stamp)});
}
void OnEvent(uint64_t context, uint32_t code, uint32_t value, uint32_t third) {
  Of(context)->Add({1, {code, value, third}});
}
void OnTick(uint64_t context, const void* stamp) { Of(context)->Add({3, {}, PositionOf(stamp)}); }

class CardPeriods : public CardMachineFixture {
 protected:
  void SetUp() override {
    CardMachineFixture::SetUp();
    fCard = Card(4);
    Boot({fCard});
    ASSERT_NE(sl::SLDriver::GetCardObject(), nullptr);
  }
  ClientTarget Target(void* callback) {
    return ClientTarget{clientapi::CallbackWord(callback), clientapi::ContextWord(&fCollector), 0};
  }
  uint32_t Register() {
    StatusBlock s{};
    const uint32_t id = zarn::RegisterClient(&s, 1, Target(reinterpret_cast<void*>(&OnEvent)));
    EXPECT_EQ(s.code, 0u) << s.text;
    return id;
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  Collector fCollector;
};

TEST_F(CardPeriods, AStreamingClientHearsEveryPeriod) {
  const uint32_t id = Register();
  ASSERT_NE(id, 0u);
  StatusBlock s{};
  zarn::SetClientBufferTarget(&s, id, Target(reinterpret_cast<void*>(&OnBuffer)));
  zarn::SetClientTickTarget(&s, id, Target(reinterpret_cast<void*>(&OnTick)));
  zarn::StartClientAudio(&s, id);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::AreClientBuffersUnmapped(&s), 0u);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_TRUE(card->Streaming());
  const uint32_t F = card->FrameGroupsPerPeriod();
  EXPECT_EQ(F, 16u * 4u);  // multiple 16 x size 4
  // A period of 1024 samples at 44.1 kHz lasts 23.2 ms; each acknowledged.
  for (int period = 0; period < 4; ++period) {
    Run(24);
    zarn::ServiceBuffers(&s);
  }
  ASSERT_TRUE(fCollector.WaitFor(0, 3));
  ASSERT_TRUE(fCollector.WaitFor(3, 3));
  const auto buffers = fCollector.Of(0);
  const auto ticks = fCollector.Of(3);
  for (size_t i = 1; i < buffers.size(); ++i) {
    EXPECT_EQ(buffers[i].position - buffers[i - 1].position, 16 * static_cast<int64_t>(F)) << i;
    // Two periods in the ring: the client reads the inputs of the period
    // the DSP finished and writes its outputs into the same region, which
    // the DSP fetches next; the region alternates every period.
    EXPECT_EQ(buffers[i].words[0], buffers[i].words[1]);
    EXPECT_NE(buffers[i].words[0], buffers[i - 1].words[0]);
  }
  EXPECT_EQ(ticks.size(), buffers.size());
  EXPECT_EQ(ticks.back().position, buffers.back().position);
  // Nothing fell behind: no event 0.
  for (auto& e : fCollector.Of(1)) EXPECT_NE(e.words[0], 0u) << e.words[1];

  // A period the client does not acknowledge is still outstanding when the
  // next one comes: event 0 with 29 once the late period completes.
  Run(24);
  Run(24);
  zarn::ServiceBuffers(&s);
  Run(24);
  zarn::ServiceBuffers(&s);
  ASSERT_TRUE(fCollector.WaitFor(1, 1));
  bool overlap = false;
  for (auto& e : fCollector.Of(1)) overlap |= e.words[0] == 0 && e.words[1] == 29;
  EXPECT_TRUE(overlap);

  // SetSampleRate(96000) with no box to carry multiple 2: refused with 14
  // before the stream is looked at, nothing changes (with a box that
  // carries it, streaming refuses with 7: RateMultiplesTest).
  StatusBlock rate{};
  zarn::SetSampleRate(&rate, 96000, 1);
  EXPECT_EQ(rate.code, 14u);
  StatusBlock now{};
  EXPECT_EQ(zarn::GetSampleRate(&now), 44100u);
}

TEST_F(CardPeriods, WithNoClientTheCardRunsIdlePeriodsAndStillTicks) {
  const uint32_t id = Register();
  StatusBlock s{};
  zarn::SetClientTickTarget(&s, id, Target(reinterpret_cast<void*>(&OnTick)));
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  EXPECT_FALSE(card->Streaming());
  EXPECT_EQ(card->FrameGroupsPerPeriod(), 16u);  // 256 samples
  const uint64_t before = fCard->Periods();
  Run(60);
  EXPECT_GE(fCard->Periods() - before, 10u);
  ASSERT_TRUE(fCollector.WaitFor(3, 5));
  const auto ticks = fCollector.Of(3);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].position - ticks[i - 1].position, 256) << i;
  EXPECT_EQ(fCollector.Count(0), 0u);  // nobody streams: no buffer switches

  // Idle: four periods in the ring, one DSP period each. Once the DSP's
  // point is back in period 0 the read head is the last period, L - P.
  while (fCard->Periods() % 4 != 0) Run(1);
  EXPECT_EQ(card->ReadHead(), card->RingWords() - card->PeriodWords());
  Run(6);
  EXPECT_EQ(card->ReadHead(), 0);
}

TEST_F(CardPeriods, ALostPositionSkipsTheClientsAndPostsEvent25) {
  Register();
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  Run(12);
  ASSERT_NE(card->ReadHead(), card->RingWords() - card->PeriodWords());
  // The interrupt routine's view of a DMA point the DSP lost.
  KIRQL old;
  KeRaiseIrql(8, &old);
  card->OnDmaPointAt(-1);
  KeLowerIrql(old);
  platform::wdm::SettleKernel();
  ASSERT_TRUE(fCollector.WaitFor(1, 1));
  bool lost = false;
  for (auto& e : fCollector.Of(1)) lost |= e.words[0] == 0 && e.words[1] == 25;
  EXPECT_TRUE(lost);
}

TEST_F(CardPeriods, AStopThatTheDspNeverAcknowledgesWaitsThreeTicksAndGoesOn) {
  fCard->SetStopAcknowledge(false);
  const platform::Ticks before = platform::Clock::Now();
  StatusBlock s{};
  zarn::ResetDriverState(&s);  // stops the idle stream
  const platform::Ticks waited = platform::Clock::Now() - before;
  EXPECT_GE(waited, 3 * platform::kTicksPerSecond / 60);
  EXPECT_LT(waited, 5 * platform::kTicksPerSecond / 60);
  EXPECT_EQ(fCard->DspWord(fCard->ControlBlockAddress() + 84), 0u);
}

TEST_F(CardPeriods, ClosingTheHandleUnregistersItsClients) {
  const uint32_t id = Register();
  StatusBlock s{};
  zarn::StartClientAudio(&s, id);
  ASSERT_EQ(s.code, 0u) << s.text;
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  card->Lock();
  EXPECT_EQ(card->ClientCount(), 1u);
  card->Unlock();
  zarn::DestroyApiSession();
  card->Lock();
  EXPECT_EQ(card->ClientCount(), 0u);
  EXPECT_FALSE(card->AnyClientStreams());
  card->Unlock();
}

TEST_F(CardPeriods, DriverOperationsAnswerAsTheClientLibraryExpects) {
  StatusBlock s{};
  char16_t text[32] = {};
  zarn::GetDriverVersion(&s, text, sizeof text);
  EXPECT_EQ(std::u16string(text), u"4.0.8.9606");
  zarn::GetCardModelName(&s, text, sizeof text);
  EXPECT_EQ(std::u16string(text), u"PCI-KQR");
  uint32_t type = 0;
  zarn::GetCardType(&s, &type);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(s.code, 0u) << s.text;
  // Selectors 1, 2 and 169 answer 0 and leave the StatusBlock untouched.
  for (uint32_t op : {1u, 2u, 169u}) {
    StatusBlock marked{};
    std::memset(marked.text, 'x', sizeof marked.text);
    uint64_t block = reinterpret_cast<uintptr_t>(&marked);
    EXPECT_EQ(zarn::CallDriverApi(op, &block, sizeof block), 0u) << op;
    EXPECT_EQ(marked.code, 0u);
    EXPECT_EQ(marked.text[0], 'x');
  }
  EXPECT_EQ(zarn::GetSampleRate(&s), 44100u);
  EXPECT_EQ(zarn::GetSampleRateAtIndex(&s, 1), 48000u);
  EXPECT_EQ(zarn::GetSampleRateAtIndex(&s, 2), 0u);
  EXPECT_EQ(zarn::GetBufferMultiple(&s), 16u);
  EXPECT_EQ(zarn::GetBufferSize(&s), 4u);
  EXPECT_EQ(zarn::GetInputLatency(&s), 22u + 16 * 4 * 16);
  EXPECT_EQ(zarn::GetOutputLatency(&s), 23u + 16 * 4 * 16);
  zarn::SetSampleRate(&s, 48000, 0);
  EXPECT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetSampleRate(&s), 48000u);
  EXPECT_EQ(fCard->DspWord(fCard->ControlBlockAddress() + 152), 4194304000000ull / 48000);
  // A clock source the card lacks: 14.
  StatusBlock clock{};
  zarn::SetClockSource(&clock, 1);
  EXPECT_EQ(clock.code, 14u);
  // WAVE_FLAGS: written with 1 on the first read.
  StatusBlock w{};
  EXPECT_EQ(zarn::GetWaveFlags(&w), 1u);
  zarn::SetWaveFlags(&w, 4, 5);
  EXPECT_EQ(zarn::GetWaveFlags(&w), 4u);
  EXPECT_EQ(w.code, 0u) << w.text;
  // Another program's or an unknown client: error 13.
  StatusBlock unknown{};
  zarn::UnregisterClient(&unknown, 4242);
  EXPECT_EQ(unknown.code, 13u);
  // The card does nothing while the caller's code is set.
  StatusBlock set{};
  set.code = 99;
  EXPECT_EQ(zarn::GetSampleRate(&set), 0u);
}

}  // namespace

namespace {

// A second program's handle on the control device, speaking the protocol
// itself: attach, then numbered calls with its own ParamBlocks.
class SecondProgram {
 public:
  explicit SecondProgram(const char16_t* device = u"\\\\.\\ZarnSL") {
    InitClientBlock(fBlock);
    fDevice = CreateFileW(device, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    fBlock.eventHandle = reinterpret_cast<uint64_t>(fEvent);
    fBlock.self = reinterpret_cast<uint64_t>(&fBlock);
  }
  ~SecondProgram() {
    if (fDevice != INVALID_HANDLE_VALUE) CloseHandle(fDevice);
    if (fEvent) CloseHandle(fEvent);
  }
  uint32_t Send(uint32_t n, uint32_t selector, uint64_t argument) {
    MethodRequest request{};
    request.clientBlock = reinterpret_cast<uint64_t>(&fBlock);
    request.argument = argument;
    request.selector = selector;
    uint32_t result = 0;
    DWORD bytes = 0;
    DeviceIoControl(fDevice, 0x222003 + 4 * n, &request, sizeof request, &result, sizeof result, &bytes, nullptr);
    return result;
  }
  // Calls an operation that takes one client id; answers the status code.
  uint32_t OnClient(uint32_t selector, uint32_t client) {
    struct __attribute__((packed)) {
      uint64_t status;
      uint32_t id;
      uint8_t rest[24];
    } block{reinterpret_cast<uintptr_t>(&fStatus), client, {}};
    fStatus = StatusBlock{};
    Send(3, selector, reinterpret_cast<uintptr_t>(&block));
    return fStatus.code;
  }

  HANDLE fDevice = INVALID_HANDLE_VALUE;
  HANDLE fEvent = nullptr;
  ClientBlock fBlock{};
  StatusBlock fStatus{};
};

TEST_F(CardPeriods, AnotherProgramCannotStopOrUnregisterAClient) {
  const uint32_t id = Register();
  StatusBlock s{};
  zarn::StartClientAudio(&s, id);
  ASSERT_EQ(s.code, 0u) << s.text;
  SecondProgram other;
  ASSERT_NE(other.fDevice, INVALID_HANDLE_VALUE);
  ASSERT_EQ(other.Send(1, 0, kUserAttachValue), 1u);
  struct Case {
    uint32_t selector;
    const char* name;
  };
  for (const Case& c : {Case{11, "StopClientAudio"}, Case{7, "UnregisterClient"}, Case{9, "StartClientAudio"},
                        Case{12, "SetClientBufferTarget"}, Case{13, "SetClientTickTarget"}})
    EXPECT_EQ(other.OnClient(c.selector, id), 13u) << c.name;
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  card->Lock();
  EXPECT_EQ(card->ClientCount(), 1u);
  EXPECT_TRUE(card->AnyClientStreams());
  card->Unlock();
  // Its own client it may stop.
  struct __attribute__((packed)) {
    uint64_t status;
    uint32_t kind;
    ClientTarget target;
  } reg{reinterpret_cast<uintptr_t>(&other.fStatus), 1, {}};
  other.fStatus = StatusBlock{};
  const uint32_t own = other.Send(3, 6, reinterpret_cast<uintptr_t>(&reg));
  ASSERT_NE(own, 0u);
  EXPECT_EQ(other.OnClient(7, own), 0u);
}

}  // namespace

namespace {

TEST_F(CardPeriods, TheVersionHandshakeAnswersByTheClientsVersion) {
  SecondProgram program;
  ASSERT_EQ(program.Send(1, 0, kUserAttachValue), 1u);
  EXPECT_EQ(program.Send(3, 0, 26), 0u);
  EXPECT_EQ(program.Send(3, 0, 27), 19u);
  EXPECT_EQ(program.Send(3, 0, 25), 20u);
}

TEST_F(CardPeriods, ResettingTheDriverStopsAndUnmapsEveryClient) {
  const uint32_t id = Register();
  StatusBlock s{};
  zarn::StartClientAudio(&s, id);
  ASSERT_EQ(s.code, 0u) << s.text;
  Run(30);
  zarn::ResetDriverState(&s);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  card->Lock();
  EXPECT_EQ(card->ClientCount(), 0u);
  EXPECT_FALSE(card->AnyClientStreams());
  card->Unlock();
  // Its view and descriptor are gone with it: the unload finds no pool.
  zarn::DestroyApiSession();
  std::string left;
  EXPECT_TRUE(UnloadClean(&left)) << left;
}

}  // namespace

namespace {

// The interface driver's method host in the test: counts what reaches it.
class CountingHost final : public ApiMethodHost {
 public:
  uint32_t CallMethod(ApiSession&, uint32_t, uint64_t) override {
    ++calls;
    return 77;
  }
  void ClientRegistered(uint32_t, uint64_t, FILE_OBJECT*) override {}
  void SessionDetaching(uint64_t, FILE_OBJECT*) override {}
  int calls = 0;
};

TEST_F(CardPeriods, TheInterfaceDriverBesideTheCardKeepsItsOwnOperations) {
  fMachine->RegisterDriver(kInterfaceDriverServiceName, InterfaceShellDriverEntry);
  ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
  CountingHost host;
  ApiSession::SetMethodHost(&host);
  {
    SecondProgram interface(kInterfaceDriverUserDeviceName);
    ASSERT_NE(interface.fDevice, INVALID_HANDLE_VALUE);
    ASSERT_EQ(interface.Send(1, 0, kUserAttachValue), 1u);
    EXPECT_EQ(interface.OnClient(5, 1), 0u);
    EXPECT_EQ(host.calls, 1);
    // The card's operations still reach the card, not that host.
    StatusBlock s{};
    EXPECT_EQ(zarn::GetSampleRate(&s), 44100u);
    EXPECT_EQ(s.code, 0u) << s.text;
    EXPECT_EQ(host.calls, 1);
  }
  ApiSession::SetMethodHost(nullptr);
  zarn::DestroyApiSession();
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(kInterfaceDriverServiceName, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST_F(CardPeriods, AKernelClientOfTheCardReachesTheCardBesideTheInterfaceDriver) {
  // The wave child's kernel client asks the card's control device for the
  // gateway entry and opens its session there: it belongs to the card's
  // host, not to the host the interface driver's device serves.
  fMachine->RegisterDriver(kInterfaceDriverServiceName, InterfaceShellDriverEntry);
  ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
  CountingHost host;
  ApiSession::SetMethodHost(&host);
  StatusBlock s{};
  EXPECT_EQ(wave::CallParent(&SLKernelDispatch, &s, 21), 44100u);
  EXPECT_EQ(s.code, 0u) << s.text;
  s = StatusBlock{};
  const uint32_t client = wave::CallParentWithTarget(&SLKernelDispatch, &s, 6, 0, ClientTarget{});
  EXPECT_NE(client, 0u);
  EXPECT_EQ(s.code, 0u) << s.text;
  s = StatusBlock{};
  wave::CallParent(&SLKernelDispatch, &s, 7, client);
  EXPECT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(host.calls, 0);
  // Its close goes to the card's host too; a new client opens again.
  SLKernelDestroyClient();
  s = StatusBlock{};
  EXPECT_EQ(wave::CallParent(&SLKernelDispatch, &s, 21), 44100u);
  EXPECT_EQ(host.calls, 0);
  SLKernelDestroyClient();
  ApiSession::SetMethodHost(nullptr);
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(kInterfaceDriverServiceName, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

}  // namespace
