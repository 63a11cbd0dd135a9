// The device adaptors over the test family with PCI and FireWire family
// doubles: version texts, frame waits, clock and input names, the console
// requests, audio routing and channel counts.
#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <thread>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"
#include "plugins/avid/AudioAPI.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoService.h"

namespace {

using AvidPlugIn::ZARNDevice;
using avidtest::DeviceState;

std::string Text(const UString& text) { return text.ToUTF8(); }

struct Adaptor {
  explicit Adaptor(std::shared_ptr<DeviceState> s) : state(std::move(s)), resolver({state}) {
    device = ZARNDevice::Create(avidtest::MakeService(state), nullptr);
  }
  std::shared_ptr<DeviceState> state;
  avidtest::Resolver resolver;
  std::unique_ptr<ZARNDevice> device;
};

std::shared_ptr<DeviceState> PCIState(uint32_t softwareID = 1) {
  auto state = std::make_shared<DeviceState>();
  state->device->softwareID = softwareID;
  state->pci = std::make_unique<avidtest::FakePCI>();
  return state;
}

std::shared_ptr<DeviceState> FireWireState() {
  auto state = std::make_shared<DeviceState>();
  state->device->softwareID = 36;
  state->fireWire = std::make_unique<avidtest::FakeFireWire>();
  return state;
}

TEST(AvidVersionTest, VersionWordsReadAsTheirPieces) {
  struct Case {
    uint32_t word;
    const char* text;
  };
  const Case cases[] = {{0x00123005, "1.235"}, {0x00100000, "1.0"},     {0x00200201, "2.0d1"},
                        {0x00340600, "3.4b"},  {0x0010A4FF, "1.010a255"}, {0x00F00400, "15.0a"}};
  for (const Case& c : cases) EXPECT_EQ(Text(AvidPlugIn::FormatVersion(c.word)), c.text) << std::hex << c.word;
}

TEST(AvidAdaptorTest, AdaptorsFollowTheConfigurationsFamily) {
  auto neither = std::make_shared<DeviceState>();
  EXPECT_EQ(Adaptor(neither).device, nullptr);
  auto updating = PCIState();
  updating->device->firmwareUpdateMode = true;  // no configuration
  EXPECT_EQ(Adaptor(updating).device, nullptr);
  Adaptor pci(PCIState());
  ASSERT_NE(pci.device, nullptr);
  EXPECT_EQ(pci.device->GetPlaybackQueueDepth(), 6u);
  Adaptor fireWire(FireWireState());
  ASSERT_NE(fireWire.device, nullptr);
  EXPECT_EQ(fireWire.device->GetPlaybackQueueDepth(), 8u);
  // The FireWire unit is in the Avid host's mode while its adaptor lives.
  EXPECT_TRUE(fireWire.state->fireWire->avidMode);
  fireWire.device.reset();
  EXPECT_FALSE(fireWire.state->fireWire->avidMode);
}

TEST(AvidAdaptorTest, PCIFrameWaitResynchronisesToACounterThatJumped) {
  Adaptor adaptor(PCIState());
  ASSERT_NE(adaptor.device, nullptr);
  auto& pci = *adaptor.state->pci;
  struct Step {
    uint32_t counter, awaited;
  };
  // In step; the counter falls behind the last awaited frame (back to it);
  // ahead by three (resynchronised); back again; ahead by more than 2;
  // ahead by two, within reach (the next frame is awaited).
  const Step steps[] = {{0, 1}, {1, 2}, {1, 2}, {5, 6}, {3, 4}, {10, 11}, {13, 12}};
  for (const Step& step : steps) pci.counter.push_back(step.counter);
  Orvanta::Mutex::WithLock lock(adaptor.device->FrameLock());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.counter);
    uint64_t time = 0;
    ASSERT_TRUE(adaptor.device->WaitForNextFrame(time));
    EXPECT_EQ(time, 1000ull * step.awaited);
    ASSERT_FALSE(pci.waits.empty());
    EXPECT_EQ(pci.waits.back().first, step.awaited);
    EXPECT_EQ(pci.waits.back().second, 66u);  // 2000 / 29.97 ms
  }
}

TEST(AvidAdaptorTest, ClockAndInputTextsNameUnknownCodesUnknown) {
  Adaptor pci(PCIState(2));
  Adaptor fireWire(FireWireState());
  struct Case {
    Adaptor* adaptor;
    unsigned long mode, clock;
    uint32_t captureClock;
    const char* text;
  };
  const Case cases[] = {
      {&pci, 0x40000000, 0, 0, "PlaybackClock-Internal"},   {&pci, 0x40000000, 0x8000000, 0, "PlaybackClock-RefIn"},
      {&pci, 0x40000000, 0x18000000, 0, "PlaybackClock-Source"}, {&pci, 0x40000000, 0x10000000, 0, "Unknown"},
      {&pci, 0, 0, 0, "CaptureClock-Source"},               {&pci, 0, 0, 0x10000, "CaptureClock-Internal"},
      {&pci, 0, 0, 0x20000, "CaptureClock-RefIn"},          {&pci, 0, 0, 0x30000, "Unknown"},
      {&fireWire, 0x80000000, 0, 0, "Internal"},            {&fireWire, 0x80000000, 0x10000, 0, "REF In SD"},
      {&fireWire, 0x80000000, 0x20000, 0, "REF In HD"},     {&fireWire, 0x80000000, 0x30000, 0, "Selected Input"},
      {&fireWire, 0x80000000, 0x40000, 0, "Unknown"},       {&fireWire, 0, 0x10000, 0, "CaptureClock-Source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.adaptor->state->operationMode = c.mode;
    c.adaptor->state->playbackClock = c.clock;
    if (c.adaptor->state->pci) c.adaptor->state->pci->captureClock = c.captureClock;
    EXPECT_EQ(Text(c.adaptor->device->GetClockSourceText()), c.text);
  }
  struct Input {
    unsigned long code;
    const char* pciText;
    const char* fireWireText;
  };
  const Input inputs[] = {{0, "Composite (front)", "SD Composite"}, {4, "HDMI", "SD SDI"},
                          {5, "SDI", "HD Component YPbPr"},         {6, "Composite (BNC)", "HD Component RGB"},
                          {7, "S-Video (BNC)", "HD SDI"},           {8, "Unknown", "Unknown"},
                          {15, "Unknown", "Unknown"}};
  for (const Input& input : inputs) {
    pci.state->input = fireWire.state->input = input.code;
    EXPECT_EQ(Text(pci.device->GetVideoInputText()), input.pciText);
    EXPECT_EQ(Text(fireWire.device->GetVideoInputText()), input.fireWireText);
  }
  pci.state->device->softwareID = 1;
  pci.state->input = 6;
  EXPECT_EQ(Text(pci.device->GetVideoInputText()), "Composite (rear)");
}

// The video console's receiving end, as the console makes it.
struct ConsoleReceiver {
  ConsoleReceiver() {
    std::u16string path = InterAppMsgApi::kMailslotPrefix;
    for (const char* p = InterAppMsgApi::kVideoConsoleID; *p; ++p) path.push_back(static_cast<char16_t>(*p));
    slot = CreateMailslotW(reinterpret_cast<LPCWSTR>(path.c_str()), 8, 0, nullptr);
    mutex = CreateMutexA(nullptr, FALSE, InterAppMsgApi::kVideoConsoleID);
  }
  ~ConsoleReceiver() {
    CloseHandle(mutex);
    CloseHandle(slot);
  }
  std::vector<int32_t> Values() {
    std::vector<int32_t> values;
    DWORD next = 0, count = 0;
    while (GetMailslotInfo(slot, nullptr, &next, &count, nullptr) && next != MAILSLOT_NO_MESSAGE) {
      ConsoleMessage message{};
      DWORD read = 0;
      if (!ReadFile(slot, &message, sizeof message, &read, nullptr) || read != sizeof message) break;
      EXPECT_EQ(message.type, static_cast<uint32_t>(ConsoleMessageType::ShowConsole));
      values.push_back(message.value);
    }
    return values;
  }
  HANDLE slot;
  HANDLE mutex;
};

TEST(AvidAdaptorTest, ConsoleRequestsPickThePageOrTheWindows) {
  ConsoleReceiver console;
  ASSERT_NE(console.slot, INVALID_HANDLE_VALUE);
  Adaptor pci(PCIState());
  Adaptor fireWire(FireWireState());
  struct Case {
    Adaptor* adaptor;
    uint32_t flags;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {&pci, 1, {66}},         {&pci, 4, {66}},          {&pci, 1 | 2, {18}},      {&pci, 2, {18}},
      {&pci, 0, {18}},         {&fireWire, 4 | 2, {1, 4}}, {&fireWire, 1, {4}},    {&fireWire, 2, {1}},
      {&fireWire, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    c.adaptor->device->ShowConsole(c.flags);
    EXPECT_EQ(console.Values(), c.values);
  }
}

using avidtest::FakeAudioAPI;

TEST(AvidAdaptorTest, FireWireUnitWithoutASecondBankUsesEightChannels) {
  struct Case {
    uint32_t banks;  // present banks, both directions
    uint32_t kind;
    uint32_t usable;
    uint32_t masks;
    bool swapped;
  };
  // One bank: pair 1 only. Two banks, not HD: both listed, pair 1 used.
  // HD with ADAT and SDI: SDI ranks before ADAT, so the banks swap.
  const Case cases[] = {{0x1, 0, 8, 0x1, false}, {0x3, 0, 16, 0x1, false}, {0xC, 768, 16, 0xC, true},
                        {0x2, 768, 8, 0x6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banks);
    Adaptor adaptor(FireWireState());
    auto& fw = *adaptor.state->fireWire;
    fw.kind = c.kind;
    FakeAudioAPI api;
    api.present[0] = api.present[1] = c.banks;
    EXPECT_TRUE(adaptor.device->ConfigureAudio(&api));  // not acquired yet: nothing to do
    EXPECT_EQ(fw.word, 0u);
    ASSERT_TRUE(adaptor.device->AcquireHardware());
    ASSERT_TRUE(adaptor.device->ConfigureAudio(&api));
    EXPECT_EQ(fw.word & 0x3000, 0x3000u);
    EXPECT_EQ(adaptor.device->GetUsableInputs(16), c.usable);
    EXPECT_EQ(adaptor.device->GetUsableOutputs(16), c.usable);
    EXPECT_EQ(api.inputMask, c.masks);
    EXPECT_EQ(api.outputMask, c.masks);
    EXPECT_EQ(adaptor.device->AreBanksSwapped(1), c.swapped);
    EXPECT_EQ(adaptor.device->AllowsHighSampleRates(), c.kind == 768);
    // The selected channel lies in the first output bank.
    const int32_t firstBank = __builtin_ctz(c.banks);
    EXPECT_EQ(api.selected, 4 * firstBank + 1);
    adaptor.device->ReleaseHardware();
  }
  Adaptor adaptor(FireWireState());
  ASSERT_TRUE(adaptor.device->AcquireHardware());
  FakeAudioAPI notReady;
  notReady.ready = false;
  EXPECT_FALSE(adaptor.device->ConfigureAudio(&notReady));
  EXPECT_FALSE(adaptor.device->ConfigureAudio(nullptr));
}

TEST(AvidAdaptorTest, FireWireAudioInputTextNamesItsBanks) {
  Adaptor adaptor(FireWireState());
  auto& fw = *adaptor.state->fireWire;
  EXPECT_EQ(Text(adaptor.device->GetAudioInputText()), "Bank-Analog");  // mode 0: analog, none
  fw.SetAudioRoutingMode(0x1000, 0);
  fw.SetAudioBank(1, 1, 3, 0);
  fw.SetAudioBank(2, 1, 2, 0);
  EXPECT_EQ(Text(adaptor.device->GetAudioInputText()), "Bank-SDI + Bank-ADAT");
  fw.SetAudioBank(2, 1, 4, 0);
  fw.SetAudioBank(1, 1, 6, 0);
  EXPECT_EQ(Text(adaptor.device->GetAudioInputText()), "Unknown");
  UString version;
  FakeAudioAPI api;
  EXPECT_TRUE(adaptor.device->GetAudioDriverVersion(version, &api));
  EXPECT_EQ(Text(version), "4.1.0");
  EXPECT_FALSE(adaptor.device->GetAudioDriverVersion(version, nullptr));
  EXPECT_TRUE(adaptor.device->GetFirmwareVersion(version, &api));
  EXPECT_EQ(Text(version), "2.3");
}

TEST(AvidAdaptorTest, PCIChannelCountsAndSignalsFollowTheRouting) {
  Adaptor adaptor(PCIState(2));
  auto& pci = *adaptor.state->pci;
  struct Case {
    uint32_t routing1, routing2;
    unsigned long input;
    uint32_t sampleRate;
    uint32_t inputs;
    const char* text;
  };
  const Case cases[] = {
      {0, 5, 0, 48000, 8, "Input-AnalogTRS"},   {1, 2, 0, 48000, 8, "Input-AES/EBU"},
      {2, 3, 4, 48000, 16, "Test Device"},      {3, 3, 5, 48000, 16, "Test Device"},
      {3, 3, 5, 96000, 8, "SDI"},               {2, 2, 1, 48000, 8, "Input-SDI/HDMI"},
      {4, 5, 0, 48000, 8, "Input-BNC+RCA-Short"}, {0, 0, 0, 48000, 16, "Test Device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pci.routing[1] = c.routing1;
    pci.routing[2] = c.routing2;
    adaptor.state->input = c.input;
    pci.sampleRate = c.sampleRate;
    EXPECT_EQ(adaptor.device->GetUsableInputs(16), c.inputs);
    EXPECT_EQ(Text(adaptor.device->GetAudioInputText()), c.text);
  }
  // Outputs: a second bank when one of the routing fields says so.
  struct Output {
    uint32_t routing;
    uint32_t sampleRate;
    uint32_t outputs;
  };
  const Output outputs[] = {{0, 48000, 8}, {2u << 10, 48000, 16}, {2u << 14, 48000, 16}, {2u << 14, 96000, 8}, {1u << 8, 48000, 8}};
  for (const Output& o : outputs) {
    pci.outputRouting = o.routing;
    pci.sampleRate = o.sampleRate;
    EXPECT_EQ(adaptor.device->GetUsableOutputs(0), o.outputs) << std::hex << o.routing;
  }
  // Signals of the two input pairs: analog, and HDMI lanes at the device
  // rate.
  pci.sampleRate = 48000;
  pci.routing[1] = 0;
  pci.routing[2] = 2;
  adaptor.state->input = 4;
  pci.digitalKnown = true;
  pci.digitalRate = 48000;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), 0xFFFFu);
  pci.digitalRate = 44100;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), 0x00FFu);
  pci.routing[2] = 4;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), 0x0FFFu);
  adaptor.state->device->softwareID = 1;
  pci.digitalRate = 96000;
  pci.sampleRate = 96000;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), (0x03u << 2) | 0x0C03u);  // SD format at 96 kHz: two lanes
  pci.modeWord = 0x300;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), ((0xFFu << 2) | 0x0C03u) & 0xFFFF);
  adaptor.state->device->softwareID = 3;
  EXPECT_EQ(adaptor.device->GetInputSignalMask(), 0u);
}

TEST(AvidAdaptorTest, ReferenceLockNeedsGenlockAndAReferenceOfTheMode) {
  Adaptor pci(PCIState());
  Adaptor fireWire(FireWireState());
  struct Case {
    Adaptor* adaptor;
    bool genlock;
    unsigned long mode, clock;
    uint32_t captureClock;
    bool locked;
  };
  const Case cases[] = {
      {&pci, false, 0x40000000, 0x8000000, 0, false}, {&pci, true, 0x40000000, 0x8000000, 0, true},
      {&pci, true, 0x40000000, 0, 0, false},          {&pci, true, 0, 0, 0x10000, false},
      {&pci, true, 0, 0, 0x20000, true},              {&fireWire, true, 0x80000000, 0, 0, false},
      {&fireWire, true, 0x80000000, 0x10000, 0, true}, {&fireWire, true, 0, 0, 0, true},
      {&fireWire, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.clock << " " << c.captureClock);
    c.adaptor->state->device->statusBits = c.genlock ? VideoConfig::kStatusGenlocked : 0;
    c.adaptor->device->GetConfig()->Update();
    c.adaptor->state->operationMode = c.mode;
    c.adaptor->state->playbackClock = c.clock;
    if (c.adaptor->state->pci) c.adaptor->state->pci->captureClock = c.captureClock;
    EXPECT_EQ(c.adaptor->device->IsReferenceLocked(), c.locked);
  }
}

// The FireWire frame wait ends with the vertical sync that arrives while it
// waits, and after one frame and 10 ms on the clock without one; a stale
// sync does not end it.
TEST(AvidAdaptorTest, FireWireFrameWaitEndsAtTheNextVerticalSyncOrTimesOut) {
  platform::Clock::SetManual(true);
  Adaptor adaptor(FireWireState());
  auto& device = static_cast<AvidPlugIn::FireWireDevice&>(*adaptor.device);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  struct Case {
    double age;  // seconds before now of the sync's stamp; negative: none arrives
    bool ends;
  };
  for (const Case& c : {Case{0, true}, Case{0.01, true}, Case{0.1, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.age);
    uint64_t time = 0;
    bool ended = false;
    std::thread waiter([&] {
      Orvanta::Mutex::WithLock lock(device.FrameLock());
      ended = device.WaitForNextFrame(time);
    });
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t stamp = static_cast<uint64_t>(now.QuadPart - static_cast<LONGLONG>(c.age * frequency.QuadPart));
    if (c.age >= 0) device.VerticalSync(stamp);
    if (!c.ends) platform::Clock::AdvanceMs(45);  // 1 / 29.97 + 0.01 s, rounded up, and the wait's own 1 ms
    waiter.join();
    EXPECT_EQ(ended, c.ends);
    if (c.ends) {
      EXPECT_EQ(time, stamp);
    }
  }
  platform::Clock::SetManual(false);
}

// Syncs that come while the frame clock is between two waits that take
// syncs (ticking the host, polling) are not lost: the next waits end at
// once with their stamps, oldest first, also when the clock comes back more
// than a frame later. A clock whose last wait took none (it ticks by
// itself) is told no sync between its waits.
TEST(AvidAdaptorTest, FireWireSyncsBetweenTwoFrameWaitsEndTheNextOnesInOrder) {
  platform::Clock::SetManual(true);
  Adaptor adaptor(FireWireState());
  auto& device = static_cast<AvidPlugIn::FireWireDevice&>(*adaptor.device);
  const auto wait = [&](uint64_t& time) {
    bool ended = false;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      Orvanta::Mutex::WithLock lock(device.FrameLock());
      ended = device.WaitForNextFrame(time);
      done = true;
    });
    // A wait that does not end by itself times out on the clock.
    for (int i = 0; i < 200 && !done; ++i)
      if (platform::Clock::WaitForBlockedThreads(1, 50) && !done) {
        platform::Clock::AdvanceMs(45);
        break;
      }
    waiter.join();
    return ended;
  };
  const auto now = [] {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
  };
  // The clock takes a sync while it waits.
  uint64_t time = 0;
  {
    bool ended = false;
    std::thread waiter([&] {
      Orvanta::Mutex::WithLock lock(device.FrameLock());
      ended = device.WaitForNextFrame(time);
    });
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    const uint64_t stamp = now();
    device.VerticalSync(stamp);
    waiter.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(time, stamp);
  }
  for (const int laterMs : {0, 20, 40}) {
    SCOPED_TRACE(laterMs);
    const uint64_t stamp = now();
    device.VerticalSync(stamp);
    platform::Clock::AdvanceMs(laterMs);
    EXPECT_TRUE(wait(time));
    EXPECT_EQ(time, stamp);
  }
  // Two syncs a frame apart while the clock was away: both, in order.
  const uint64_t first = now();
  device.VerticalSync(first);
  platform::Clock::AdvanceMs(33);
  const uint64_t second = now();
  device.VerticalSync(second);
  EXPECT_TRUE(wait(time));
  EXPECT_EQ(time, first);
  EXPECT_TRUE(wait(time));
  EXPECT_EQ(time, second);
  // A wait that took none: the clock ticks by itself, and a sync between
  // its waits is not its frame.
  EXPECT_FALSE(wait(time));
  device.VerticalSync(now());
  EXPECT_FALSE(wait(time));
  platform::Clock::SetManual(false);
}

}  // namespace
