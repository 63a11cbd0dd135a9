// The pipes of an open port on the booted machine: reads kept in flight and
// recovered after a stall, failed writes sent again in order, writes
// refused while every transfer is out, and the start frames of
// isochronous writes.
#include <gtest/gtest.h>

#include "drivers/midi/tests/UsbMidiMachine.h"

namespace {

using hardware::UsbMidiUnit;
using usbmiditest::Bytes;
using usbmiditest::Listener;
using usbmiditest::UsbMidiMachine;

constexpr UCHAR kMaskIn = 0x81;
constexpr UCHAR kMaskOut = 0x02;
constexpr UCHAR kSingleOut = 0x01;
constexpr UCHAR kSelectOut = 0x02;

// A stalled IN endpoint: the pipe resets it and submits every read again.
// Six restarts in a row that fail are the last until the port is resumed;
// five failed ones still leave the sixth to succeed.
TEST_F(UsbMidiMachine, AStalledReadPipeRecoversUpToSixRestarts) {
  const struct {
    int refusedResets;
    bool recovers;
  } cases[] = {{0, true}, {5, true}, {6, false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto unit = Plug(UsbMidiUnit::kProductMask);
    const uint32_t slot = fUnits.back().first;
    Listener l;
    UsbMidiPort* port = OpenPortZero(i, &l);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(fBuses->UsbPendingTransfers(), 100u);
    fBuses->StallUsbEndpoint(slot, kMaskIn, cases[i].refusedResets);
    Step(50);
    unit->ReceiveAtInput(0, {0x90, 0x3C});
    Step(5);
    const Bytes heard = {0x01, 0x90, 0x01, 0x3C};
    if (cases[i].recovers) {
      EXPECT_EQ(fBuses->UsbPendingTransfers(), 100u);
      EXPECT_EQ(l.Received(), heard);
    } else {
      // Given up: no read in flight, nothing heard, however long.
      Step(200);
      EXPECT_EQ(fBuses->UsbPendingTransfers(), 0u);
      EXPECT_EQ(l.Received(), Bytes{});
      port->Suspend();
      port->Resume();
      Step(10);
      EXPECT_EQ(fBuses->UsbPendingTransfers(), 100u);
      EXPECT_EQ(l.Received(), heard);
    }
    port->Release();
    Step(5);
  }
}

// Five isochronous writes wait for their frames; the first fails when its
// frame comes, and the restart takes back the other four: all five go out
// again, in the order they were written.
TEST_F(UsbMidiMachine, FailedWritesGoOutAgainInSequenceOrder) {
  auto unit = Plug(UsbMidiUnit::kProductSingle);
  Listener l;
  UsbMidiPort* port = OpenPortZero(0, &l);
  ASSERT_NE(port, nullptr);
  fBuses->FailNextUsbTransfers(fUnits[0].first, kSingleOut, 1);
  for (UCHAR k = 1; k <= 5; ++k) {
    ULONG n = 1;
    port->Write(&k, &n);
    ASSERT_EQ(n, 1u);
  }
  Step(30);
  std::vector<Bytes> sent;
  for (const auto& p : unit->OutPackets()) sent.push_back(p.bytes);
  EXPECT_EQ(sent, (std::vector<Bytes>{{1}, {2}, {3}, {4}, {5}}));
  EXPECT_EQ(unit->OutputBytes(0), (Bytes{1, 2, 3, 4, 5}));
  port->Release();
  Step(5);
}

// An interrupt write that fails reports no byte sent: the restart sends it
// again whole.
TEST_F(UsbMidiMachine, AFailedInterruptWriteGoesOutAgainWhole) {
  auto unit = Plug(UsbMidiUnit::kProductMask);
  Listener l;
  UsbMidiPort* port = OpenPortZero(0, &l);
  ASSERT_NE(port, nullptr);
  fBuses->FailNextUsbTransfers(fUnits[0].first, kMaskOut, 1);
  const UCHAR note[] = {0x01, 0x90, 0x01, 0x3C, 0x01, 0x7F};
  ULONG n = sizeof note;
  port->Write(note, &n);
  ASSERT_EQ(n, sizeof note);
  Step(30);
  const auto packets = unit->OutPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].bytes, (Bytes{0xA0, 0x00, 0x01, 0x90, 0x01, 0x3C, 0x01, 0x7F}));
  EXPECT_EQ(unit->OutputBytes(0), (Bytes{0x90, 0x3C, 0x7F}));
  port->Release();
  Step(5);
}

// Every OUT transfer in flight (the single family's 25 isochronous ones,
// held until their frames come): the next write takes nothing, and the
// listener hears once that the port takes bytes again.
TEST_F(UsbMidiMachine, AWriteWithEveryTransferOutTakesNothingUntilOneReturns) {
  auto unit = Plug(UsbMidiUnit::kProductSingle);
  Listener l;
  UsbMidiPort* port = OpenPortZero(0, &l);
  ASSERT_NE(port, nullptr);
  const size_t reads = fBuses->UsbPendingTransfers();
  EXPECT_EQ(reads, 25u);
  const UCHAR bytes[] = {0xF8, 0xF8, 0xF8};
  for (int i = 0; i < 25; ++i) {
    ULONG n = 3;
    port->Write(bytes, &n);
    ASSERT_EQ(n, 3u) << i;
  }
  EXPECT_EQ(fBuses->UsbPendingTransfers(), reads + 25);
  ULONG n = 3;
  port->Write(bytes, &n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(l.writeDone, 0);
  // The first write's frame is two ahead.
  Step(1);
  EXPECT_EQ(l.writeDone, 0);
  Step(1);
  EXPECT_EQ(l.writeDone, 1);
  n = 3;
  port->Write(bytes, &n);
  EXPECT_EQ(n, 3u);
  Step(100);
  EXPECT_EQ(l.writeDone, 1);
  EXPECT_EQ(unit->OutputBytes(0).size(), 26u * 3);
  port->Release();
  Step(5);
}

// The select family's packet carries, before its closing 00, how often its
// transfer was used before: a burst that takes every transfer shows each
// at the same count, and a write sent again after a failure counts twice.
TEST_F(UsbMidiMachine, TheSelectFamilysPacketsCountTheUsesOfTheirTransfer) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  Listener l;
  UsbMidiPort* port = OpenPortZero(0, &l);
  ASSERT_NE(port, nullptr);
  constexpr size_t kTransfers = 100;
  auto counters = [&] {
    std::vector<UCHAR> c;
    for (const auto& p : unit->OutPackets()) {
      EXPECT_EQ(p.bytes.size(), 16u);
      if (p.bytes.size() == 16) c.push_back(p.bytes[14]);
    }
    unit->ClearOutPackets();
    return c;
  };
  const UCHAR tick = 0xF8;
  // Every transfer once, in any order: their counts, lowest first.
  auto burst = [&] {
    for (size_t i = 0; i < kTransfers; ++i) {
      ULONG n = 1;
      port->Write(&tick, &n);
      EXPECT_EQ(n, 1u) << i;
    }
    // One transfer more finds none free: every one was in this burst.
    ULONG n = 1;
    port->Write(&tick, &n);
    EXPECT_EQ(n, 0u);
    Step(kTransfers + 5);
    std::vector<UCHAR> c = counters();
    std::sort(c.begin(), c.end());
    return c;
  };
  EXPECT_EQ(burst(), std::vector<UCHAR>(kTransfers, 0));
  EXPECT_EQ(burst(), std::vector<UCHAR>(kTransfers, 1));
  // Its first send fails unseen; the restart sends it with the next count,
  // and its next use comes after both.
  fBuses->FailNextUsbTransfers(fUnits[0].first, kSelectOut, 1);
  ULONG n = 1;
  port->Write(&tick, &n);
  ASSERT_EQ(n, 1u);
  Step(30);
  EXPECT_EQ(counters(), std::vector<UCHAR>{3});
  std::vector<UCHAR> third(kTransfers - 1, 2);
  third.push_back(4);
  EXPECT_EQ(burst(), third);
  port->Release();
  Step(5);
}

// Start frames of the single family's isochronous writes: right after the
// one before, or the current frame + 2 when the stored next frame lies in
// the past or 1024 frames or more ahead.
TEST_F(UsbMidiMachine, IsochronousWritesStartTwoFramesAheadOrBackToBack) {
  auto unit = Plug(UsbMidiUnit::kProductSingle);
  Listener l;
  UsbMidiPort* port = OpenPortZero(0, &l);
  ASSERT_NE(port, nullptr);
  auto nowFrame = [] { return static_cast<uint32_t>(platform::Clock::Now() / (10 * platform::kTicksPerMillisecond / 10)); };
  const UCHAR three[] = {0x90, 0x3C, 0x7F};
  auto write = [&] {
    ULONG n = 3;
    port->Write(three, &n);
    EXPECT_EQ(n, 3u);
  };
  unit->ClearOutPackets();
  const uint32_t first = nowFrame();
  write();
  write();  // back to back: the stored next frame is just ahead
  Step(100);
  const uint32_t later = nowFrame();
  write();  // the stored next frame is in the past
  Step(10);
  // The frame counter jumps back: the stored next frame is now far ahead.
  const ULONG base = fBuses->UsbFrameNumber() - nowFrame();
  fBuses->SetUsbFrameBase(base - 5000);
  const uint32_t shifted = nowFrame();
  write();
  Step(10);
  const auto packets = unit->OutPackets();
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].frame, first + 2);
  EXPECT_EQ(packets[1].frame, first + 3);
  EXPECT_EQ(packets[2].frame, later + 2);
  EXPECT_EQ(packets[3].frame, shifted + 2);
  port->Release();
  Step(5);
}

}  // namespace
