// The USB MIDI driver on the booted machine: families, indexes, framing,
// ports and the byte pipe.
#include <gtest/gtest.h>

#include "drivers/midi/tests/UsbMidiMachine.h"
#include "drivers/midi/usb/UsbMidiController.h"
#include "platform/win32/files.h"

namespace {

using hardware::UsbMidiUnit;
using usbmiditest::Bytes;
using usbmiditest::Listener;
using usbmiditest::UsbMidiMachine;

TEST_F(UsbMidiMachine, EachFamilyDescribesItselfOnItsChild) {
  const struct {
    uint16_t product;
    ULONG kind, ports, second, third, mode, index;
  } cases[] = {
      {UsbMidiUnit::kProductMask, 5, 1, 8, 8, 2, 0x300},
      {UsbMidiUnit::kProductXt, 3, 1, 8, 8, 3, 0x100},
      {UsbMidiUnit::kProductMicro, 2, 1, 6, 4, 3, 0x101},
      {UsbMidiUnit::kProductSingle, 1, 2, 1, 1, 2, 0x200},
  };
  for (const auto& c : cases) Plug(c.product);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const UsbMidiDeviceInfo info = Info(i);
    EXPECT_EQ(info.kind, cases[i].kind);
    EXPECT_EQ(info.ports, cases[i].ports);
    EXPECT_EQ(info.second, cases[i].second);
    EXPECT_EQ(info.third, cases[i].third);
    EXPECT_EQ(info.mode, cases[i].mode);
    EXPECT_EQ(info.index, cases[i].index);
  }
  // The mask family's mode follows bit 0 of its descriptor's byte 9.
  UsbMidiUnit::Profile numbered = UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductMask);
  numbered.numbered = true;
  numbered.outputs = 4;
  numbered.inputs = 2;
  Plug(UsbMidiUnit::kProductMask, numbered);
  const UsbMidiDeviceInfo info = Info(4);
  EXPECT_EQ(info.mode, 3u);
  EXPECT_EQ(info.second, 2u);
  EXPECT_EQ(info.third, 4u);
  EXPECT_EQ(info.index, 0x301u);
}

TEST_F(UsbMidiMachine, AnUnknownSubclassOrModelFailsItsStart) {
  UsbMidiUnit::Profile odd = UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductMask);
  odd.subclass = 4;
  UsbMidiUnit::Profile plain = UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductXt);
  plain.product = u"ZARN Relay";
  const struct {
    uint16_t product;
    UsbMidiUnit::Profile profile;
    NTSTATUS status;
  } cases[] = {
      {UsbMidiUnit::kProductMask, odd, STATUS_NO_SUCH_DEVICE},
      {UsbMidiUnit::kProductXt, plain, STATUS_DEVICE_PROTOCOL_ERROR},
  };
  for (const auto& c : cases) Plug(c.product, c.profile);
  EXPECT_EQ(DeviceOfChild(0), nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    platform::wdm::Machine::DeviceInfo d;
    ASSERT_TRUE(fMachine->Describe(fBuses->ChildOf(fUnits[i].first), &d));
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.startStatus, cases[i].status);
  }
}

// The device name goes to the interface whose device is added while the
// name is free; the byte pipe reaches only that interface's port 0.
TEST_F(UsbMidiMachine, IndexesComeBackAfterAReplugAndOnlyTheFirstHasTheName) {
  auto first = Plug(UsbMidiUnit::kProductMask);
  auto second = Plug(UsbMidiUnit::kProductMask);
  EXPECT_EQ(Info(0).index, 0x300u);
  EXPECT_EQ(Info(1).index, 0x301u);
  // A clock tick (F8) for output 0 of the mask family, through the name.
  auto sendThroughName = [&] {
    HANDLE h = CreateFileW(kUsbMidiUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Bytes request = {2, 0, 0, 0, 0x01, 0xF8};
    DWORD got = 0;
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_WRITE, nullptr, 0, request.data(), static_cast<DWORD>(request.size()),
                                &got, nullptr));
    // Closing the pipe closes its port, which takes back what is in flight.
    Step(10);
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_CLOSE, nullptr, 0, nullptr, 0, &got, nullptr));
    CloseHandle(h);
  };
  sendThroughName();
  EXPECT_EQ(first->OutputBytes(0), (Bytes{0xF8}));
  EXPECT_EQ(second->OutputBytes(0), Bytes{});

  fHardware.Pull(fUnits[0].first);
  fUnits.erase(fUnits.begin());
  Step(20);
  Wait(2100);
  auto third = Plug(UsbMidiUnit::kProductMask);
  std::vector<ULONG> indexes = {Info(0).index, Info(1).index};
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<ULONG>{0x300, 0x301}));
  // The name was free again when the third came: it has it, not the second.
  sendThroughName();
  EXPECT_EQ(third->OutputBytes(0), (Bytes{0xF8}));
  EXPECT_EQ(second->OutputBytes(0), Bytes{});
}

TEST_F(UsbMidiMachine, FramingOfEachFamilyAtTheDevice) {
  auto mask = Plug(UsbMidiUnit::kProductMask);
  auto single = Plug(UsbMidiUnit::kProductSingle);
  auto select = Plug(UsbMidiUnit::kProductXt);
  Listener a, c, b;
  UsbMidiPort* pa = nullptr;
  UsbMidiPort* pc = nullptr;
  UsbMidiPort* pb = nullptr;
  ASSERT_EQ(DeviceOfChild(0)->OpenPort(0, &a, &pa), STATUS_SUCCESS);
  ASSERT_EQ(DeviceOfChild(1)->OpenPort(0, &c, &pc), STATUS_SUCCESS);
  ASSERT_EQ(DeviceOfChild(2)->OpenPort(0, &b, &pb), STATUS_SUCCESS);
  EXPECT_TRUE(mask->Configured());
  // Mask, S = 64: 62 bytes go as A0 00 + data, 63 take nothing.
  Bytes data(63);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  ULONG n = 63;
  pa->Write(data.data(), &n);
  EXPECT_EQ(n, 0u);
  n = 62;
  pa->Write(data.data(), &n);
  EXPECT_EQ(n, 62u);
  // Single: 7 bytes as packets of 3, 3 and 1; 20 bytes take 12.
  n = 7;
  pc->Write(data.data(), &n);
  EXPECT_EQ(n, 7u);
  // Select, S = 16: 20 bytes take at most 14.
  n = 20;
  pb->Write(data.data(), &n);
  EXPECT_EQ(n, 14u);
  Step(10);
  n = 20;
  pc->Write(data.data(), &n);
  EXPECT_EQ(n, 12u);
  Step(10);
  auto packets = mask->OutPackets();
  ASSERT_EQ(packets.size(), 1u);
  Bytes expected = {0xA0, 0x00};
  expected.insert(expected.end(), data.begin(), data.begin() + 62);
  EXPECT_EQ(packets[0].bytes, expected);
  packets = single->OutPackets();
  ASSERT_EQ(packets.size(), 7u);
  EXPECT_EQ(packets[0].bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(packets[1].bytes, (Bytes{4, 5, 6}));
  EXPECT_EQ(packets[2].bytes, (Bytes{7}));
  EXPECT_EQ(packets[1].frame, packets[0].frame + 1);
  packets = select->OutPackets();
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].bytes.size(), 16u);
  EXPECT_EQ(Bytes(packets[0].bytes.begin(), packets[0].bytes.begin() + 14), Bytes(data.begin(), data.begin() + 14));
  EXPECT_EQ(packets[0].bytes[15], 0x00);
  // Reads: each family's input reaches the listener without its framing.
  mask->ReceiveAtInput(2, {0x90, 0x3C, 0x7F});
  single->ReceiveAtInput(0, {0xC0, 0x05});
  select->ReceiveAtInput(3, {0x90, 0x3C, 0x7F});
  Step(10);
  EXPECT_EQ(a.Received(), (Bytes{0x04, 0x90, 0x04, 0x3C, 0x04, 0x7F}));
  EXPECT_EQ(c.Received(), (Bytes{0xC0, 0x05}));
  EXPECT_EQ(b.Received(), (Bytes{0xF5, 0x03, 0x90, 0x3C, 0x7F}));
  pa->Release();
  pc->Release();
  pb->Release();
  Step(5);
  // The last port's release puts the interface back unconfigured.
  EXPECT_FALSE(mask->Configured());
  EXPECT_EQ(mask->Unconfigures(), 1u);
}

TEST_F(UsbMidiMachine, PortsOpenOnceAndOnlyUpToTheFamilysCount) {
  Plug(UsbMidiUnit::kProductSingle);
  UsbMidiDevice* d = DeviceOfChild(0);
  ASSERT_NE(d, nullptr);
  Listener l;
  UsbMidiPort* p0 = nullptr;
  UsbMidiPort* p1 = nullptr;
  UsbMidiPort* p2 = nullptr;
  EXPECT_EQ(d->OpenPort(0, nullptr, &p0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(d->OpenPort(2, &l, &p2), STATUS_NO_MORE_ENTRIES);
  EXPECT_EQ(p2, nullptr);
  ASSERT_EQ(d->OpenPort(0, &l, &p0), STATUS_SUCCESS);
  ASSERT_EQ(d->OpenPort(1, &l, &p1), STATUS_SUCCESS);
  UsbMidiPort* again = nullptr;
  EXPECT_EQ(d->OpenPort(0, &l, &again), STATUS_DEVICE_BUSY);
  p0->Release();
  Step(2);
  EXPECT_EQ(d->OpenPort(0, &l, &again), STATUS_SUCCESS);
  again->Release();
  p1->Release();
  Step(2);
}

TEST_F(UsbMidiMachine, TheBytePipeAnswersAUserProgram) {
  auto av = Plug(UsbMidiUnit::kProductXt);
  HANDLE h = CreateFileW(kUsbMidiUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto reply = std::make_unique<BytePipeReadReply>();
  DWORD got = 0;
  // Nothing received: count 0, flag 0.
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_EQ(reply->count, 0u);
  EXPECT_EQ(reply->overflow, 0u);
  av->ReceiveAtInput(1, {0x90, 0x40, 0x40});
  Step(5);
  // A read after a write returns only newer bytes.
  Bytes request = {3, 0, 0, 0, 0xF5, 0x01, 0xFE};
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_WRITE, nullptr, 0, request.data(), static_cast<DWORD>(request.size()), &got,
                              nullptr));
  av->ReceiveAtInput(2, {0xB0, 0x07, 0x64});
  Step(5);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_EQ(Bytes(reply->bytes, reply->bytes + reply->count), (Bytes{0xF5, 0x02, 0xB0, 0x07, 0x64}));
  EXPECT_EQ(av->OutputBytes(1), (Bytes{0xFE}));
  // 3000 bytes between reads: what fitted, and the flag.
  av->ReceiveAtInput(3, Bytes(3000, 0x42));
  Step(300);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_LT(reply->count, 2048u);
  EXPECT_GT(reply->count, 0u);
  EXPECT_EQ(reply->overflow, 1u);
  // Close, then read: a new pipe and an empty reply, although bytes came
  // before the close. The pipe held port 0 until the close.
  av->ReceiveAtInput(1, {0x90, 0x41, 0x41});
  Step(5);
  Listener other;
  UsbMidiPort* port0 = nullptr;
  EXPECT_EQ(DeviceOfChild(0)->OpenPort(0, &other, &port0), STATUS_DEVICE_BUSY);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_CLOSE, nullptr, 0, nullptr, 0, &got, nullptr));
  ASSERT_EQ(DeviceOfChild(0)->OpenPort(0, &other, &port0), STATUS_SUCCESS);
  port0->Release();
  Step(2);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_EQ(Bytes(reply->bytes, reply->bytes + reply->count), Bytes{});
  EXPECT_EQ(reply->overflow, 0u);
  // The new pipe hears what comes after it.
  av->ReceiveAtInput(1, {0x90, 0x42, 0x42});
  Step(5);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_EQ(Bytes(reply->bytes, reply->bytes + reply->count), (Bytes{0x90, 0x42, 0x42}));
  // Another code of the device is refused, a bad reply address faults.
  EXPECT_FALSE(DeviceIoControl(h, CTL_CODE(FILE_DEVICE_SOUND, 0xAAA, METHOD_BUFFERED, FILE_ANY_ACCESS), reply.get(),
                               sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reinterpret_cast<void*>(16), sizeof *reply, nullptr, 0, &got,
                               nullptr));
  CloseHandle(h);
}

TEST_F(UsbMidiMachine, APulledInterfaceKeepsItsChildWhileItsPortsAreHeld) {
  auto unit = Plug(UsbMidiUnit::kProductMask);
  const auto all = bustest::FunctionInstances();
  ASSERT_EQ(all.size(), 1u);
  const ULONG id = all[0].id;
  // The child: the interface's index as its instance, the MIDI children's
  // hardware ID, the test function driver loaded on it.
  platform::wdm::Machine::DeviceInfo d;
  ASSERT_TRUE(fMachine->Describe(all[0].pdo, &d));
  EXPECT_EQ(d.instanceId, u"0300");
  ASSERT_FALSE(d.hardwareIds.empty());
  EXPECT_EQ(d.hardwareIds[0], u"ZarnUSB64\\ZarnMidi64");
  EXPECT_EQ(d.service, bustest::kMidiFunctionService);
  EXPECT_TRUE(d.started);

  UsbMidiDevice* device = DeviceOfChild(0);
  ASSERT_NE(device, nullptr);
  Listener l;
  UsbMidiPort* port = nullptr;
  ASSERT_EQ(device->OpenPort(0, &l, &port), STATUS_SUCCESS);
  bustest::SetFunctionBusy(id, true);
  // The removal request waits until the port lets go of the interface, so
  // meanwhile nothing waits for the work items: the clock and the bus move
  // once the removal waits.
  const int idle = platform::Clock::BlockedThreads();
  fHardware.Pull(fUnits[0].first);
  fUnits.clear();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(idle + 1));
  Tick(2100);
  // Removed by the USB MIDI driver, still reported while its function
  // driver is busy; the port stays a valid object whose writes take every
  // byte and send nothing.
  bustest::FunctionInstance f;
  ASSERT_TRUE(bustest::FindFunction(id, &f));
  EXPECT_EQ(f.detaches, 1);
  unit->ClearOutPackets();
  const UCHAR bytes[] = {0x01, 0x90, 0x01, 0x3C, 0x01, 0x7F};
  ULONG n = sizeof bytes;
  EXPECT_EQ(port->Write(bytes, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, sizeof bytes);
  Tick(5);
  EXPECT_TRUE(unit->OutPackets().empty());
  // The last release after the removal sends no unconfigure request, and
  // lets the removal end.
  port->Release();
  Step(20);
  ASSERT_TRUE(bustest::FindFunction(id, &f));
  bustest::SetFunctionBusy(id, false);
  Step(20);
  Wait(2100);
  EXPECT_FALSE(bustest::FindFunction(id, &f));
  EXPECT_EQ(unit->Unconfigures(), 0u);
}

// Once started, each interface's driver holds the capabilities its bus
// reported when the machine asked the started stack, with the unique id
// it adds: the bus's address and number of the slot, removal without
// warning, D0 working and D3 in every sleep state.
TEST_F(UsbMidiMachine, AStartedInterfaceKeepsTheCapabilitiesItsBusReported) {
  Plug(UsbMidiUnit::kProductXt);
  Plug(UsbMidiUnit::kProductMask);
  ASSERT_EQ(fUnits.size(), 2u);
  for (const auto& [slot, unit] : fUnits) {
    SCOPED_TRACE(slot);
    PDEVICE_OBJECT pdo = fBuses->ChildOf(slot);
    ASSERT_NE(pdo, nullptr);
    ASSERT_NE(pdo->AttachedDevice, nullptr);
    const UsbMidiController* c = *static_cast<UsbMidiController**>(pdo->AttachedDevice->DeviceExtension);
    ASSERT_NE(c, nullptr);
    const DEVICE_CAPABILITIES& caps = c->fCapabilities;
    EXPECT_EQ(caps.Version, 1);
    EXPECT_EQ(caps.Size, sizeof(DEVICE_CAPABILITIES));
    EXPECT_EQ(caps.Address, slot);
    EXPECT_EQ(caps.UINumber, slot);
    EXPECT_TRUE(caps.UniqueID);
    EXPECT_TRUE(caps.SurpriseRemovalOK);
    EXPECT_TRUE(caps.Removable);
    EXPECT_EQ(caps.DeviceState[PowerSystemWorking], PowerDeviceD0);
    for (int s = PowerSystemSleeping1; s <= PowerSystemShutdown; ++s) EXPECT_EQ(caps.DeviceState[s], PowerDeviceD3) << s;
  }
}

// What reached the interface's bus child, in order: each set-power request
// with whether the port took a port select (F5 01) at that moment.
struct PowerSeen {
  bool system;
  ULONG state;
  bool portTook;
  bool operator==(const PowerSeen&) const = default;
};

// Sleep pauses the ports and puts the device in D3 before the system
// request goes down; wake passes the system request down, asks for D0, and
// resumes the ports only once D0 is done. Asleep the port takes nothing;
// what arrives is still read. S5 removes the interface's child first.
TEST_F(UsbMidiMachine, SleepAsksForD3FirstAndWakeResumesThePortsAfterD0) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  Listener l;
  UsbMidiPort* port = nullptr;
  ASSERT_EQ(DeviceOfChild(0)->OpenPort(0, &l, &port), STATUS_SUCCESS);
  std::mutex lock;
  std::vector<PowerSeen> seen;
  const uint32_t slot = fUnits[0].first;
  fBuses->SetPowerWatcher([&](uint32_t at, bool system, ULONG state) {
    if (at != slot) return;
    const UCHAR select[] = {0xF5, 0x01};
    ULONG n = sizeof select;
    port->Write(select, &n);
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back({system, state, n == sizeof select});
  });
  auto take = [&] {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<PowerSeen> s = seen;
    seen.clear();
    return s;
  };
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  Step(5);
  EXPECT_EQ(take(), (std::vector<PowerSeen>{{false, PowerDeviceD3, false}, {true, PowerSystemSleeping3, false}}));
  const UCHAR note[] = {0xF5, 0x01, 0x90, 0x3C, 0x7F};
  ULONG n = sizeof note;
  port->Write(note, &n);
  EXPECT_EQ(n, 0u);
  unit->ReceiveAtInput(2, {0xB0, 0x07, 0x64});
  Step(5);
  EXPECT_EQ(l.Received(), (Bytes{0xF5, 0x02, 0xB0, 0x07, 0x64}));
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  Step(5);
  EXPECT_EQ(take(), (std::vector<PowerSeen>{{true, PowerSystemWorking, false}, {false, PowerDeviceD0, false}}));
  n = sizeof note;
  port->Write(note, &n);
  EXPECT_EQ(n, sizeof note);
  Step(10);
  EXPECT_EQ(unit->OutputBytes(1), (Bytes{0x90, 0x3C, 0x7F}));

  // Shutting down: the child is gone before the device is asked for D3.
  bool childAtD3 = true;
  fBuses->SetPowerWatcher([&](uint32_t at, bool system, ULONG state) {
    if (at == slot && !system && state == PowerDeviceD3) childAtD3 = DeviceOfChild(0) != nullptr;
  });
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemShutdown), STATUS_SUCCESS);
  Step(5);
  EXPECT_FALSE(childAtD3);
  fBuses->SetPowerWatcher(nullptr);
  port->Release();
  Step(5);
}

// An interface pulled while the system sleeps goes whole: its driver's
// pool, device and bus child (the teardown checks the driver unloads
// clean), and the wake finds nothing of it.
TEST_F(UsbMidiMachine, AnInterfacePulledAsleepLeavesNothingBehind) {
  Plug(UsbMidiUnit::kProductXt);
  const uint32_t slot = fUnits[0].first;
  Listener l;
  UsbMidiPort* port = nullptr;
  ASSERT_EQ(DeviceOfChild(0)->OpenPort(0, &l, &port), STATUS_SUCCESS);
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  Step(5);
  // The removal waits until the port lets go of the interface: meanwhile
  // nothing waits for the work items, and the clock and the bus move once
  // the removal waits.
  const int idle = platform::Clock::BlockedThreads();
  fHardware.Pull(fUnits[0].first);
  fUnits.clear();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(idle + 1));
  Tick(20);
  port->Release();
  Step(20);
  Wait(2100);
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  Step(20);
  EXPECT_EQ(DeviceOfChild(0), nullptr);
  const auto functions = bustest::FunctionInstances();
  EXPECT_TRUE(std::all_of(functions.begin(), functions.end(), [](const auto& f) { return f.removed; }))
      << "the interface's bus child went with it";
  EXPECT_EQ(fBuses->ChildOf(slot), nullptr);
}

TEST_F(UsbMidiMachine, TheBytePipeAsksTheBoxOfAnAvInterface) {
  auto av = std::make_shared<UsbMidiUnit>(
      "av", UsbMidiUnit::DescriptorOf(UsbMidiUnit::kProductAv, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv)),
      0x5A524E0000000201ull, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv));
  PlugThroughStart(av);
  HANDLE h = CreateFileW(kUsbMidiUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Bytes request = {10, 0, 0, 0, 0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7};
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_WRITE, nullptr, 0, request.data(), static_cast<DWORD>(request.size()),
                              &got, nullptr));
  Step(20);
  auto reply = std::make_unique<BytePipeReadReply>();
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_READ, reply.get(), sizeof *reply, nullptr, 0, &got, nullptr));
  EXPECT_EQ(reply->overflow, 0u);
  const uint8_t box = av->GetProfile().id.box;
  const Bytes answer = {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x20, 0x50, 0x01, box, 0xF7};
  const Bytes read(reply->bytes, reply->bytes + reply->count);
  EXPECT_NE(std::search(read.begin(), read.end(), answer.begin(), answer.end()), read.end()) << read.size();
  CloseHandle(h);
}

// More than the port's transfers carry: the rest waits in the pipe's ring
// and goes out, in order, once the port says it takes bytes again.
TEST_F(UsbMidiMachine, ABytePipeWriteWhileThePortIsBusyGoesOutAfterwards) {
  auto xt = Plug(UsbMidiUnit::kProductXt);
  HANDLE h = CreateFileW(kUsbMidiUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Bytes data;
  for (int i = 0; i < 1800; ++i) data.push_back(static_cast<uint8_t>(i % 2 ? i % 128 : 0x90));
  Bytes request = {0, 0, 0, 0, 0xF5, 0x03};
  request.insert(request.end(), data.begin(), data.end());
  const ULONG count = static_cast<ULONG>(request.size() - 4);
  std::memcpy(request.data(), &count, 4);
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_BYTEPIPE_WRITE, nullptr, 0, request.data(), static_cast<DWORD>(request.size()),
                              &got, nullptr));
  // The transfers took a part; the rest is still to come.
  Tick(5);
  EXPECT_LT(xt->OutputBytes(3).size(), 100u);
  Tick(1500);
  const Bytes out = xt->OutputBytes(3);
  EXPECT_EQ(out.size(), data.size());
  EXPECT_EQ(out, data);
  EXPECT_EQ(xt->Dropped(3), 0u);
  CloseHandle(h);
}

}  // namespace
