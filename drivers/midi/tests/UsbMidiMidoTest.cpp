// MIDI through the driver's ports, read by python3-mido: random traffic
// written through each family and taken from the simulated outputs, the
// same traffic arriving at the inputs and taken from the listeners, and a
// long run of running status on one select-family output.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "drivers/midi/tests/MidoStream.h"
#include "drivers/midi/tests/UsbMidiMachine.h"
#include "platform/win32/testing/Mido.h"

namespace {

using hardware::UsbMidiUnit;
using miditest::Hex;
using miditest::kMidoStream;
using miditest::MakeTraffic;
using miditest::Traffic;
using usbmiditest::Bytes;
using usbmiditest::Listener;
using usbmiditest::UsbMidiMachine;

// The data of input 0 of the mask family's framing: groups of a mask and a
// byte for each port its bits name.
Bytes MaskPortZero(const Bytes& framed) {
  Bytes out;
  for (size_t i = 0; i < framed.size();) {
    const uint8_t mask = framed[i++];
    for (int port = 0; port < 8 && i <= framed.size(); ++port) {
      if (!(mask & (1u << port))) continue;
      if (i == framed.size()) break;
      if (port == 0) out.push_back(framed[i]);
      ++i;
    }
  }
  return out;
}

// The select family's input: F5 p names the input of the bytes after it.
Bytes SelectInput(const Bytes& data, uint8_t input) {
  Bytes out;
  uint8_t current = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 0xF5 && i + 1 < data.size()) {
      current = data[++i];
      continue;
    }
    if (current == input) out.push_back(data[i]);
  }
  return out;
}

class UsbMidiMido : public UsbMidiMachine {
 protected:
  void SetUp() override {
    // A missing module fails here, with its reason; it is a listed package.
    ASSERT_TRUE(platform::testing::HaveMido()) << "/usr/bin/python3 cannot import mido (package python3-mido)";
    UsbMidiMachine::SetUp();
  }
  // Writes `bytes` through the port a few at a time each millisecond (at
  // most `perMs`, about what the line drains), every byte in order.
  void WritePaced(UsbMidiPort* port, const Bytes& bytes, ULONG perMs) {
    size_t at = 0;
    for (int ms = 0; at < bytes.size() && ms < 100000; ++ms) {
      ULONG n = static_cast<ULONG>(std::min<size_t>(perMs, bytes.size() - at));
      port->Write(bytes.data() + at, &n);
      at += n;
      Tick();
    }
    ASSERT_EQ(at, bytes.size());
  }
};

TEST_F(UsbMidiMido, RandomTrafficThroughEachFamilyReadsBackAsSent) {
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
  const Traffic ta = MakeTraffic(1, 90), tc = MakeTraffic(2, 90), tb = MakeTraffic(3, 90);

  // Out: the mask family's groups for output 0, the single family's bytes
  // as they are, the select family's bytes after F5 02 (output 2), which its
  // budget paces by itself.
  Bytes framed;
  for (uint8_t byte : ta.stream) framed.insert(framed.end(), {0x01, byte});
  WritePaced(pa, framed, 6);
  WritePaced(pc, tc.stream, 3);
  Bytes selected = {0xF5, 0x02};
  selected.insert(selected.end(), tb.stream.begin(), tb.stream.end());
  WritePaced(pb, selected, 1000);
  Tick(200);
  EXPECT_EQ(mask->Dropped(0), 0u);
  EXPECT_EQ(single->Dropped(0), 0u);
  EXPECT_EQ(select->Dropped(2), 0u);

  // In: the same streams arrive at input 0, the single port, input 5.
  mask->ReceiveAtInput(0, ta.stream);
  single->ReceiveAtInput(0, tc.stream);
  select->ReceiveAtInput(5, tb.stream);
  Tick(400);

  const std::vector<Bytes> strings = {mask->OutputBytes(0),          single->OutputBytes(0),
                                      select->OutputBytes(2),        MaskPortZero(a.Received()),
                                      c.Received(),                  SelectInput(b.Received(), 5)};
  const auto lines = platform::testing::RunMido(strings, kMidoStream, "traffic");
  ASSERT_EQ(lines.size(), strings.size()) << "mido could not read every stream";
  const Traffic* sent[] = {&ta, &tc, &tb, &ta, &tc, &tb};
  const char* names[] = {"mask out", "single out", "select out", "mask in", "single in", "select in"};
  for (size_t i = 0; i < strings.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(lines[i], sent[i]->expected);
  }
  pa->Release();
  pc->Release();
  pb->Release();
  Step(5);
}

TEST_F(UsbMidiMido, TenSecondsOfRunningStatusReachASelectOutputWhole) {
  auto select = Plug(UsbMidiUnit::kProductXt);
  Listener l;
  UsbMidiPort* port = nullptr;
  ASSERT_EQ(DeviceOfChild(0)->OpenPort(0, &l, &port), STATUS_SUCCESS);
  // Output 1, one note-on status, then its data bytes for ever.
  Bytes taken = {0xF5, 0x01, 0x90};
  size_t offered = 0;
  auto next = [&](size_t k) { return static_cast<uint8_t>(k % 2 ? (k / 2) % 128 : 1 + (k / 2) % 127); };
  ULONG n = 3;
  port->Write(taken.data(), &n);
  ASSERT_EQ(n, 3u);
  for (int ms = 0; ms < 10000; ++ms) {
    // As fast as the driver takes it: until a write takes nothing.
    for (;;) {
      UCHAR chunk[16];
      for (size_t k = 0; k < sizeof chunk; ++k) chunk[k] = next(offered + k);
      n = sizeof chunk;
      port->Write(chunk, &n);
      taken.insert(taken.end(), chunk, chunk + n);
      offered += n;
      if (n == 0) break;
    }
    Tick();
  }
  Tick(300);
  // Every byte taken left the output, never above the line's rate (3.125
  // bytes a millisecond). A writer that keeps every transfer busy gets
  // about two bytes a frame: the byte a full budget refuses keeps its
  // charge.
  EXPECT_EQ(select->Dropped(1), 0u);
  const Bytes out = select->OutputBytes(1);
  EXPECT_EQ(out, Bytes(taken.begin() + 2, taken.end()));
  EXPECT_GT(out.size(), 20000u);
  EXPECT_LE(out.size(), 31250u + 300u);
  const auto lines = platform::testing::RunMido({out}, kMidoStream, "running");
  ASSERT_EQ(lines.size(), 1u) << "mido could not read the stream";
  size_t notes = lines[0].empty() ? 0 : 1;
  for (char ch : lines[0]) notes += ch == '|';
  EXPECT_EQ(notes, (out.size() - 1) / 2);
  EXPECT_EQ(lines[0].substr(0, 17), "90 01 00|90 02 01");
  port->Release();
  Step(5);
}

}  // namespace
