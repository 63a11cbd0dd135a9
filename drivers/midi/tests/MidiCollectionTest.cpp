// The port collections on a fake USB MIDI device: names and filters of
// every kind, the select collection's framing and input routing, the mask
// collection's packets, the 1 ms pump's catch-up, and the link's detach
// and reattach. Streams are made through the miniport on a port-class
// MIDI port, as the port class makes them.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "drivers/midi/port/MidiDeviceLink.h"
#include "drivers/midi/port/MidiFilter.h"
#include "drivers/midi/port/MidiMiniport.h"
#include "drivers/midi/port/MidiStream.h"
#include "drivers/midi/port/PortCollection.h"
#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/tests/FakeUsbMidiDevice.h"
#include "platform/ks/ports.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"

namespace {

using Bytes = std::vector<UCHAR>;
using usbmiditest::FakeDevice;

class FakeBus final : public ChildBus {
 public:
  bool RegisterClient(BusClient*) override { return true; }
  bool UnregisterClient(BusClient*) override { return true; }
  ULONG AddChild(BusClient*, const ChildDescription*) override { return 0; }
  void RemoveChild(ULONG) override {}
  ChildParentObject* SetChildContext(ULONG, ChildContext* c) override {
    context = c;
    if (!c || !device) return nullptr;
    device->AddRef();
    return device;
  }
  void SetChildIdle(ULONG, bool idle) override { idles.push_back(idle); }
  ULONG GetInterfaceVersion() override { return 1; }
  FakeDevice* device = nullptr;
  ChildContext* context = nullptr;
  std::vector<bool> idles;
};

template <typename T, typename... Args>
T* Make(Args&&... args) {
  void* block = ExAllocatePoolZero(NonPagedPool, sizeof(T), 0x6E72615A);
  return new (block) T(std::forward<Args>(args)...);
}

UsbMidiDeviceInfo InfoOf(ULONG kind, ULONG second, ULONG third, ULONG mode = 3, ULONG index = 0) {
  UsbMidiDeviceInfo info{};
  info.ports = 1;
  info.second = second;
  info.third = third;
  info.mode = mode;
  info.kind = kind;
  info.index = index;
  info.product = u"Hub Nine";
  return info;
}

// One collection with its link on the fake device, and streams made on
// its ports through miniports on port-class MIDI ports.
class CollectionFixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::SetManual(true); }
  void TearDown() override {
    for (auto& s : fStreams) s.stream->Release();
    fStreams.clear();
    for (auto& p : fPorts) p->Release();
    for (auto& m : fMiniports) m->NonDelegatingRelease();
    fPorts.clear();
    fMiniports.clear();
    if (fCollection) fCollection->Release();
    if (fLink) fLink->Release();
    platform::wdm::SettleKernel(false);
    platform::Clock::SetManual(false);
  }
  void Build(const UsbMidiDeviceInfo& info) {
    fDevice.info = info;
    fBus.device = &fDevice;
    fLink = Make<MidiDeviceLink>(&fBus, 1);
    ASSERT_TRUE(fLink->Attach());
    if (info.kind == 5)
      fCollection = Make<MaskPortCollection>(fLink, info, info.product);
    else if (info.kind == 1)
      fCollection = Make<SinglePortCollection>(fLink, info, 0);
    else
      fCollection = Make<SelectPortCollection>(fLink, info, u"MFRXT");
  }
  // A stream on port `p`, running.
  MidiStream* Open(ULONG p, bool capture) {
    PPORT port = nullptr;
    EXPECT_EQ(PcNewPort(&port, CLSID_PortMidi), STATUS_SUCCESS);
    auto* miniport = new (NonPagedPool, 0x6E72615A) MidiMiniport();
    miniport->NonDelegatingAddRef();
    miniport->SetPortNumber(0, p);
    EXPECT_EQ(port->Init(nullptr, nullptr, static_cast<IMiniportMidi*>(miniport), fCollection, nullptr),
              STATUS_SUCCESS);
    PMINIPORTMIDISTREAM stream = nullptr;
    PSERVICEGROUP group = nullptr;
    KSDATAFORMAT format{};
    EXPECT_EQ(miniport->NewStream(&stream, nullptr, NonPagedPool, capture ? 3 : 0, capture, &format, &group),
              STATUS_SUCCESS);
    if (group) group->Release();
    stream->SetState(KSSTATE_RUN);
    fPorts.push_back(port);
    fMiniports.push_back(miniport);
    fStreams.push_back({static_cast<MidiStream*>(stream)});
    return static_cast<MidiStream*>(stream);
  }
  static void Write(MidiStream* s, Bytes bytes) {
    ULONG written = 0;
    EXPECT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), STATUS_SUCCESS);
    EXPECT_EQ(written, bytes.size());
  }
  static Bytes Read(MidiStream* s) {
    UCHAR bytes[256];
    ULONG n = 0;
    s->Read(bytes, sizeof(bytes), &n);
    return Bytes(bytes, bytes + n);
  }
  void Input(Bytes bytes) {
    ULONGLONG t = 0;
    fDevice.listener->OnData(bytes.data(), static_cast<ULONG>(bytes.size()), &t);
  }
  void Ms(int n) {
    for (int i = 0; i < n; ++i) {
      platform::Clock::AdvanceMs(1);
      platform::wdm::SettleKernel(false);
    }
  }
  Bytes Wire() {
    std::lock_guard<std::mutex> hold(fDevice.fPort.lock);
    return fDevice.fPort.written;
  }

  struct Open_ {
    MidiStream* stream;
  };
  FakeBus fBus;
  FakeDevice fDevice;
  MidiDeviceLink* fLink = nullptr;
  PortCollection* fCollection = nullptr;
  std::vector<PPORT> fPorts;
  std::vector<MidiMiniport*> fMiniports;
  std::vector<Open_> fStreams;
};

struct NameCase {
  UsbMidiDeviceInfo info;
  std::vector<ULONG> ports;
  std::vector<std::u16string> friendly;
  std::vector<std::u16string> subdevice;
  std::vector<bool> capture;
};

TEST(MidiPortNames, EveryKindNamesItsPortsAsItSays) {
  const NameCase cases[] = {
      {InfoOf(3, 2, 2), {0, 1, 2},
       {u"MFRXT: Sync In - Out All", u"Port 1 on MFRXT", u"Port 2 on MFRXT"},
       {u"MFRXT0Port0", u"MFRXT0Port1", u"MFRXT0Port2"}, {true, true, true}},
      {InfoOf(4, 2, 1), {99, 1, 2}, {u"MCVAV: SYNC/ADAT", u"Port 1 on MCVAV", u"Port 2 on MCVAV"},
       {u"MCVAV0Port99", u"MCVAV0Port1", u"MCVAV0Port2"}, {true, true, false}},
      {InfoOf(6, 3, 3, 2, 0x1A), {1, 2, 3}, {u"PC Vantrel: Port A", u"PC Vantrel: Port B", u"PC Vantrel: Port B"},
       {u"PC_Vantrel1aPort1", u"PC_Vantrel1aPort2", u"PC_Vantrel1aPort3"}, {true, true, true}},
      {InfoOf(7, 2, 2), {1, 2}, {u"Pocket Ferrow: Port A", u"Pocket Ferrow: Port B"},
       {u"Pocket_Ferrow0Port1", u"Pocket_Ferrow0Port2"}, {true, true}},
      {InfoOf(5, 1, 3, 2), {0, 1, 2}, {u"Hub Nine: Port A", u"Hub Nine: Port B", u"Hub Nine: Port C"},
       {u"Hub_Nine0Port0", u"Hub_Nine0Port1", u"Hub_Nine0Port2"}, {true, true, false}},
      {InfoOf(5, 1, 2, 3), {0, 1}, {u"Hub Nine: Port 1", u"Hub Nine: Port 2"}, {u"Hub_Nine0Port0", u"Hub_Nine0Port1"},
       {true, true}},
  };
  static const char16_t* const kPrefix[] = {u"", u"", u"Micro", u"MFRXT", u"MCVAV", u"", u"PC Vantrel",
                                            u"Pocket Ferrow"};
  for (const NameCase& c : cases) {
    FakeBus bus;
    FakeDevice device;
    device.info = c.info;
    bus.device = &device;
    auto* link = Make<MidiDeviceLink>(&bus, 1);
    ASSERT_TRUE(link->Attach());
    PortCollection* collection = c.info.kind == 5
                                     ? static_cast<PortCollection*>(Make<MaskPortCollection>(link, c.info, c.info.product))
                                     : Make<SelectPortCollection>(link, c.info, kPrefix[c.info.kind]);
    for (size_t i = 0; i < c.ports.size(); ++i) {
      MidiTextBuffer sub, friendly;
      collection->MakeNames(c.ports[i], &sub, &friendly);
      EXPECT_EQ(std::u16string(friendly.text), c.friendly[i]) << "kind " << c.info.kind;
      EXPECT_EQ(std::u16string(sub.text), c.subdevice[i]) << "kind " << c.info.kind;
      EXPECT_EQ(collection->HasCapture(c.ports[i]), c.capture[i]) << "kind " << c.info.kind << " port " << c.ports[i];
    }
    collection->Release();
    link->Release();
    EXPECT_EQ(device.references, 0);
  }
}

TEST(MidiPortNames, KindOneNamesItsTwoCollections) {
  FakeBus bus;
  FakeDevice device;
  device.info = InfoOf(1, 1, 1, 2, 0x200);
  bus.device = &device;
  auto* link = Make<MidiDeviceLink>(&bus, 1);
  ASSERT_TRUE(link->Attach());
  for (ULONG index : {0u, 1u}) {
    PortCollection* collection = Make<SinglePortCollection>(link, device.info, index);
    MidiTextBuffer sub, friendly;
    collection->MakeNames(0, &sub, &friendly);
    EXPECT_EQ(std::u16string(friendly.text), index == 0 ? u"Brisklet: Port A" : u"Brisklet: Port B");
    EXPECT_EQ(std::u16string(sub.text), index == 0 ? u"Brisklet200Port0" : u"Brisklet200Port1");
    EXPECT_TRUE(collection->HasCapture(0));
    collection->Release();
  }
  link->Release();
}

TEST(MidiPortNames, TheFilterHasFourPinsOrTheRenderHalf) {
  const PCFILTER_DESCRIPTOR* full = MidiFilterDescriptor(true);
  EXPECT_EQ(full->PinCount, 4u);
  EXPECT_EQ(full->NodeCount, 2u);
  EXPECT_EQ(full->ConnectionCount, 4u);
  EXPECT_EQ(full->Pins[0].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_IN);
  EXPECT_EQ(full->Pins[3].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
  EXPECT_EQ(full->Pins[3].KsPinDescriptor.Communication, KSPIN_COMMUNICATION_SINK);
  EXPECT_EQ(full->Pins[1].KsPinDescriptor.Communication, KSPIN_COMMUNICATION_NONE);
  EXPECT_EQ(full->Pins[0].KsPinDescriptor.DataRanges[0]->FormatSize, 96u);
  EXPECT_EQ(full->Pins[1].KsPinDescriptor.DataRanges[0]->SubFormat, KSDATAFORMAT_SUBTYPE_MIDI_BUS);
  EXPECT_EQ(full->Connections[3].FromNode, 1u);
  EXPECT_EQ(full->Connections[3].ToNodePin, 3u);
  const PCFILTER_DESCRIPTOR* render = MidiFilterDescriptor(false);
  EXPECT_EQ(render->PinCount, 2u);
  EXPECT_EQ(render->ConnectionCount, 1u);
}

TEST(MidiPortNames, AnUnknownKindGetsNoCollection) {
  FakeBus bus;
  FakeDevice device;
  device.info = InfoOf(9, 2, 2);
  bus.device = &device;
  auto* link = Make<MidiDeviceLink>(&bus, 1);
  ASSERT_TRUE(link->Attach());
  EXPECT_EQ(CreateCollections(link, nullptr, nullptr, nullptr), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(link->CollectionCount(), 0u);
  link->Release();
  EXPECT_EQ(device.references, 0);
  EXPECT_EQ(bus.context, nullptr);
}

using SelectCollection = CollectionFixture;

TEST_F(SelectCollection, WritesAPortSelectorBeforeEachChangeOfPort) {
  Build(InfoOf(3, 8, 8));
  MidiStream* two = Open(2, false);
  MidiStream* five = Open(5, false);
  Write(two, {0x90, 0x3C, 0x40});
  Write(two, {0x90, 0x3E, 0x40});
  Write(five, {0x80, 0x3C, 0x00});
  Write(two, {0xC0, 0x01});
  Ms(5);
  EXPECT_EQ(Wire(), (Bytes{0xF5, 0x00, 0xF5, 0x02, 0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF5, 0x05, 0x80, 0x3C, 0x00, 0xF5,
                           0x02, 0xC0, 0x01}));
}

TEST_F(SelectCollection, RoutesInputBytesToTheirPorts) {
  Build(InfoOf(3, 8, 8));
  MidiStream* zero = Open(0, true);
  MidiStream* two = Open(2, true);
  MidiStream* three = Open(3, true);
  MidiStream* five = Open(5, true);
  // F5 n selects, F5 above 99 is consumed and changes nothing, F5 00
  // selects port 0.
  Input({0xF5, 0x02, 0x90, 0x3C, 0x40, 0xF5, 0x64, 0x41, 0xF5, 0x00, 0xB0, 0x07, 0x64});
  EXPECT_EQ(Read(two), (Bytes{0x90, 0x3C, 0x40, 0x41}));
  EXPECT_EQ(Read(zero), (Bytes{0xB0, 0x07, 0x64}));
  // A real-time byte inside a message for port 3 goes to port 0 while the
  // message goes on; F2 and its two data bytes go to port 0.
  Input({0xF5, 0x03, 0x90, 0x3C, 0xF8, 0x40, 0xF2, 0x10, 0x20, 0x80, 0x3C, 0x00});
  EXPECT_EQ(Read(three), (Bytes{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00}));
  EXPECT_EQ(Read(zero), (Bytes{0xF8, 0xF2, 0x10, 0x20}));
  EXPECT_TRUE(Read(five).empty());
}

TEST_F(SelectCollection, KindFourSendsTheInterfacesRepliesToPort99) {
  Build(InfoOf(4, 8, 8));
  MidiStream* sync = Open(99, true);
  MidiStream* three = Open(3, true);
  Input({0xF5, 0x03, 0x90, 0x3C, 0x40, 0xF0, 0x00, 0x00, 0x33, 0x02, 0x11, 0xF7});
  Input({0xF5, 0x03, 0xF0, 0x00, 0x00, 0x33, 0x07, 0x12, 0xF7, 0xF5, 0x00, 0xFE});
  EXPECT_EQ(Read(three), (Bytes{0x90, 0x3C, 0x40}));
  EXPECT_EQ(Read(sync), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x02, 0x11, 0xF7, 0xF0, 0x00, 0x00, 0x33, 0x07, 0x12, 0xF7}));
}

TEST_F(SelectCollection, AStreamStoppedInsideAMessageLetsTheOthersOn) {
  Build(InfoOf(3, 8, 8));
  MidiStream* one = Open(1, false);
  MidiStream* two = Open(2, false);
  Ms(1);
  Write(one, {0x90, 0x3C});
  Write(two, {0xB0, 0x07, 0x64});
  Ms(2);
  EXPECT_EQ(Wire(), (Bytes{0xF5, 0x00, 0xF5, 0x01, 0x90, 0x3C}));
  one->SetState(KSSTATE_STOP);
  Ms(2);
  EXPECT_EQ(Wire(), (Bytes{0xF5, 0x00, 0xF5, 0x01, 0x90, 0x3C, 0xF5, 0x02, 0xB0, 0x07, 0x64}));
}

using MaskCollection = CollectionFixture;

TEST_F(MaskCollection, PacksThePortsBytesUnderMaskBytes) {
  Build(InfoOf(5, 3, 3, 2));
  MidiStream* zero = Open(0, false);
  MidiStream* two = Open(2, false);
  // Both writes land in the millisecond the timer just served, so they
  // wait for its next period and leave in one packet.
  Ms(1);
  const size_t before = Wire().size();
  Write(zero, {0xA0, 0xA1});
  Write(two, {0xC0, 0xC1});
  EXPECT_EQ(Wire().size(), before);
  Ms(1);
  EXPECT_EQ(Wire(), (Bytes{0x05, 0xA0, 0xC0, 0x05, 0xA1, 0xC1, 0x00}));
}

TEST_F(MaskCollection, SpreadsInputByItsMasks) {
  Build(InfoOf(5, 3, 3, 2));
  MidiStream* zero = Open(0, true);
  MidiStream* one = Open(1, true);
  MidiStream* two = Open(2, true);
  Input({0x00, 0x05, 0x90, 0x91, 0x02, 0x3C, 0x07, 0x40, 0x41, 0x42});
  EXPECT_EQ(Read(zero), (Bytes{0x90, 0x40}));
  EXPECT_EQ(Read(one), (Bytes{0x3C, 0x41}));
  EXPECT_EQ(Read(two), (Bytes{0x91, 0x42}));
}

TEST_F(SelectCollection, ALateTickCatchesUpWithAtMostFourPumps) {
  Build(InfoOf(3, 8, 8));
  MidiStream* one = Open(1, false);
  Ms(1);
  fDevice.fPort.writes = 0;
  Bytes sysex(200, 0x11);
  sysex[0] = 0xF0;
  ULONG written = 0;
  // Written in the millisecond just served: queued, pumped by the timer.
  one->Write(sysex.data(), static_cast<ULONG>(sysex.size()), &written);
  const int atWrite = fDevice.fPort.writes;
  // Ten milliseconds pass before the timer runs once.
  platform::Clock::AdvanceMs(10);
  platform::wdm::SettleKernel(false);
  const int late = fDevice.fPort.writes - atWrite;
  EXPECT_EQ(atWrite, 0);
  EXPECT_EQ(late, 4);  // one pump and three to catch up, not ten
  fDevice.fPort.writes = 0;
  Ms(1);
  EXPECT_EQ(fDevice.fPort.writes, 2);  // on time: one pump and the catch-up of one
}

using Link = CollectionFixture;

TEST_F(Link, DetachClosesAndReattachReopensTheSameDevice) {
  Build(InfoOf(3, 8, 8));
  Open(1, false);
  EXPECT_EQ(fBus.idles, std::vector<bool>{false});
  EXPECT_EQ(fDevice.fPort.held, 1);
  fLink->Detach();
  EXPECT_EQ(fDevice.fPort.held, 0);
  EXPECT_EQ(fLink->Device(), nullptr);
  EXPECT_TRUE(fLink->Reattach());
  EXPECT_EQ(fDevice.opens, 2);
  // Another description: refused, the collections stay closed.
  fLink->Detach();
  fDevice.info.kind = 2;
  EXPECT_FALSE(fLink->Reattach());
  EXPECT_EQ(fDevice.opens, 2);
  // The child stays reported busy while the stream is open.
  EXPECT_EQ(fBus.idles, std::vector<bool>{false});
}

}  // namespace
