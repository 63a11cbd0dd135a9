// The port class's MIDI port: Notify serves its streams at the level it
// comes from (a miniport's DPC at dispatch level, a work item at passive
// level), reading each capture stream until it has nothing (a Notify from
// inside a Read runs after it, not within it) and offering a render
// stream's bytes again that it did not take; the MIDI range and descriptor
// sizes.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/ks/ports.h"
#include "platform/wdm/irql.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Stream final : public IMiniportMidiStream, public CUnknown {
 public:
  Stream() : CUnknown(nullptr) {}
  IMP_UNKNOWN_FORWARDING
  NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
  NTSTATUS SetState(KSSTATE) override { return STATUS_SUCCESS; }
  NTSTATUS Read(PVOID buffer, ULONG length, PULONG read) override {
    EXPECT_EQ(KeGetCurrentIrql(), level);
    ++reads;
    ULONG n = 0;
    while (n < length && n < 5 && !input.empty()) {
      static_cast<uint8_t*>(buffer)[n++] = input.front();
      input.pop_front();
    }
    *read = n;
    if (n && !input.empty() && port) port->Notify(nullptr);
    return STATUS_SUCCESS;
  }
  NTSTATUS Write(PVOID buffer, ULONG length, PULONG written) override {
    EXPECT_EQ(KeGetCurrentIrql(), level);
    const ULONG n = std::min<ULONG>({length, 3, budget});
    budget -= n;
    taken.insert(taken.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
    *written = n;
    return STATUS_SUCCESS;
  }
  std::deque<uint8_t> input;
  Bytes taken;
  ULONG budget = 0;
  int reads = 0;
  IPortMidi* port = nullptr;
  KIRQL level = DISPATCH_LEVEL;  // where the port is expected to serve
};

class Miniport final : public IMiniportMidi, public CUnknown {
 public:
  Miniport() : CUnknown(nullptr) {}
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid != IID_IMiniportMidi && iid != IID_IMiniport) return CUnknown::NonDelegatingQueryInterface(iid, object);
    *object = static_cast<IMiniportMidi*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* d) override {
    *d = &filter;
    return STATUS_SUCCESS;
  }
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTMIDI, PSERVICEGROUP* group) override {
    // The out parameter is the miniport's to leave alone.
    EXPECT_NE(group, nullptr);
    return STATUS_SUCCESS;
  }
  void Service() override {}
  NTSTATUS NewStream(PMINIPORTMIDISTREAM*, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN, PKSDATAFORMAT,
                     PSERVICEGROUP*) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  PCFILTER_DESCRIPTOR filter{};
};

static_assert(sizeof(KSDATARANGE_MUSIC) == 96);
static_assert(sizeof(PCPIN_DESCRIPTOR) == 112);
static_assert(sizeof(PCNODE_DESCRIPTOR) == 32);

TEST(MidiPort, NotifyReadsEachCaptureStreamUntilItHasNothing) {
  PPORT port = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortMidi), STATUS_SUCCESS);
  Miniport miniport;
  miniport.NonDelegatingAddRef();
  ASSERT_EQ(port->Init(nullptr, nullptr, static_cast<IMiniportMidi*>(&miniport), nullptr, nullptr), STATUS_SUCCESS);
  auto* midi = static_cast<platform::ks::PortMidi*>(static_cast<IPortMidi*>(port));

  Stream capture, render;
  capture.NonDelegatingAddRef();
  render.NonDelegatingAddRef();
  capture.port = midi;
  auto in = std::make_shared<platform::ks::MidiPinQueue>();
  in->stream = &capture;
  in->capture = true;
  auto out = std::make_shared<platform::ks::MidiPinQueue>();
  out->stream = &render;
  midi->AddPin(in);
  midi->AddPin(out);

  // A miniport's DPC: the port serves at dispatch level.
  auto notifyAtDispatch = [&] {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    midi->Notify(nullptr);
    KeLowerIrql(old);
  };
  for (int i = 0; i < 12; ++i) capture.input.push_back(static_cast<uint8_t>(i));
  notifyAtDispatch();
  EXPECT_EQ(Bytes(in->bytes.begin(), in->bytes.end()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(capture.input.empty());
  EXPECT_GE(capture.reads, 4);  // three with bytes, then one with none

  // The render stream takes 7 of 10 bytes, three at a time, then nothing;
  // the rest is offered again at the next Notify.
  out->bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  render.budget = 7;
  notifyAtDispatch();
  EXPECT_EQ(render.taken, (Bytes{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(out->bytes.size(), 3u);
  // A work item at passive level: the rest is offered at passive level.
  render.budget = 100;
  render.level = capture.level = PASSIVE_LEVEL;
  midi->Notify(nullptr);
  EXPECT_EQ(render.taken, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(out->bytes.empty());
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  midi->RemovePin(in.get());
  midi->RemovePin(out.get());
  midi->Disconnect();
  port->Release();
}

}  // namespace
