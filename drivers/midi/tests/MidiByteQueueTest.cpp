// The byte queue's merge of several writing streams: whole messages,
// running status per source, SysEx ended by a channel status, real-time
// bytes passing inside messages, a released or cleared queue letting the
// next writer in, the port selector written where a source's bytes reach
// the wire, and the bound on what one queue holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/midi/port/MidiByteQueue.h"

namespace {

using Bytes = std::vector<UCHAR>;

struct Step {
  enum Kind { kWrite, kClear, kRelease } kind;
  int source;
  Bytes bytes;
  UCHAR port = MidiByteQueue::kNoPort;
};

Step Write(int source, Bytes bytes, UCHAR port = MidiByteQueue::kNoPort) {
  return {Step::kWrite, source, std::move(bytes), port};
}
Step Clear() { return {Step::kClear, 0, {}}; }
Step Release(int source) { return {Step::kRelease, source, {}}; }

struct Case {
  const char* name;
  bool framing;
  std::vector<Step> steps;
  Bytes wire;
};

Bytes Drain(MidiByteQueue& queue) {
  Bytes out(queue.Size());
  const ULONG n = queue.Peek(out.data(), static_cast<ULONG>(out.size()));
  out.resize(n);
  queue.Remove(n);
  return out;
}

const Case kCases[] = {
    {"two streams, one call each", false, {Write(1, {0x90, 0x3C, 0x40}), Write(2, {0xB0, 0x07, 0x64})},
     {0x90, 0x3C, 0x40, 0xB0, 0x07, 0x64}},
    {"an unfinished message makes the other stream wait",
     false,
     {Write(1, {0x90, 0x3C}), Write(2, {0xB0, 0x07, 0x64}), Write(1, {0x40})},
     {0x90, 0x3C, 0x40, 0xB0, 0x07, 0x64}},
    {"one stream's running status", false, {Write(1, {0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40})},
     {0x90, 0x3C, 0x40, 0x3E, 0x40}},
    {"alternating streams keep both statuses",
     false,
     {Write(1, {0x90, 0x3C, 0x40}), Write(2, {0x90, 0x3E, 0x40}), Write(1, {0x90, 0x40, 0x40})},
     {0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40, 0x90, 0x40, 0x40}},
    {"the status is written again after another stream's message",
     false,
     {Write(1, {0x90, 0x3C, 0x40}), Write(2, {0xB0, 0x07, 0x64}), Write(1, {0x3E, 0x40})},
     {0x90, 0x3C, 0x40, 0xB0, 0x07, 0x64, 0x90, 0x3E, 0x40}},
    {"a channel status ends SysEx",
     false,
     {Write(1, {0xF0, 0x01, 0x02}), Write(2, {0xB0, 0x07, 0x64}), Write(1, {0x90, 0x3C, 0x40})},
     {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40, 0xB0, 0x07, 0x64}},
    {"SysEx keeps the queue until F7",
     false,
     {Write(1, {0xF0, 0x01}), Write(2, {0xC0, 0x05}), Write(1, {0x02, 0xF7})},
     {0xF0, 0x01, 0x02, 0xF7, 0xC0, 0x05}},
    {"F8 inside a message passes",
     false,
     {Write(1, {0x90, 0x3C, 0xF8}), Write(2, {0xB0, 0x07, 0x64}), Write(1, {0x40})},
     {0x90, 0x3C, 0xF8, 0x40, 0xB0, 0x07, 0x64}},
    {"F8 between messages lets the others in", false, {Write(1, {0xF8}), Write(2, {0xC0, 0x05})},
     {0xF8, 0xC0, 0x05}},
    {"clearing lets the next writer in",
     false,
     {Write(1, {0x90, 0x3C}), Write(2, {0xB0, 0x07, 0x64}), Clear(), Write(2, {0xB0, 0x07, 0x65})},
     {0xB0, 0x07, 0x65}},
    {"a released writer lets the waiting ones in",
     false,
     {Write(1, {0xF0, 0x01, 0x02}), Write(2, {0xB0, 0x07, 0x64}), Release(1)},
     {0xF0, 0x01, 0x02, 0xB0, 0x07, 0x64}},
    {"a released writer's waiting bytes go with it",
     false,
     {Write(2, {0x90, 0x3C}), Write(1, {0xC0, 0x05}), Release(1), Write(2, {0x40})},
     {0x90, 0x3C, 0x40}},
    {"the port selector before each change of port",
     true,
     {Write(1, {0x90, 0x3C, 0x40}, 2), Write(1, {0x90, 0x3E, 0x40}, 2), Write(2, {0x80, 0x3C, 0x00}, 5),
      Write(1, {0x3E, 0x00}, 2)},
     {0xF5, 0x02, 0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF5, 0x05, 0x80, 0x3C, 0x00, 0xF5, 0x02, 0x90, 0x3E, 0x00}},
    {"the port is chosen at the wire, not at the write",
     true,
     {Write(1, {0x90, 0x3C}, 2), Write(2, {0x80, 0x3C, 0x00}, 5), Write(3, {0xC0, 0x01}, 2), Write(1, {0x40}, 2)},
     {0xF5, 0x02, 0x90, 0x3C, 0x40, 0xF5, 0x05, 0x80, 0x3C, 0x00, 0xF5, 0x02, 0xC0, 0x01}},
};

TEST(MidiByteQueue, MergesStreamsAsTheirCasesSay) {
  for (const Case& c : kCases) {
    MidiByteQueue queue;
    queue.SetPortFraming(c.framing);
    int sources[4];
    for (const Step& step : c.steps) {
      if (step.kind == Step::kClear) {
        queue.Clear();
      } else if (step.kind == Step::kRelease) {
        queue.Release(&sources[step.source]);
      } else {
        EXPECT_EQ(queue.Append(&sources[step.source], step.bytes.data(), static_cast<ULONG>(step.bytes.size()),
                               step.port),
                  step.bytes.size())
            << c.name;
      }
    }
    EXPECT_EQ(Drain(queue), c.wire) << c.name;
  }
}

TEST(MidiByteQueue, HoldsAtMostItsLimit) {
  MidiByteQueue queue;
  int a, b;
  Bytes sysex(MidiByteQueue::kLimit + 100, 0x11);
  sysex[0] = 0xF0;
  // One writer inside a long message: it takes the limit, then nothing.
  EXPECT_EQ(queue.Append(&a, sysex.data(), static_cast<ULONG>(sysex.size())), MidiByteQueue::kLimit);
  EXPECT_EQ(queue.Append(&a, sysex.data() + 1, 10), 0u);
  // A waiting writer has a bound of its own...
  EXPECT_EQ(queue.Append(&b, sysex.data(), static_cast<ULONG>(sysex.size())), MidiByteQueue::kLimit);
  EXPECT_EQ(queue.Append(&b, sysex.data(), 5), 0u);
  // ...and filling it does not stop the writer it waits for.
  queue.Remove(1000);
  EXPECT_EQ(queue.Append(&a, sysex.data() + 1, 10), 10u);
  EXPECT_EQ(queue.Size(), MidiByteQueue::kLimit - 990);

  MidiByteQueue input;
  EXPECT_EQ(input.AppendRaw(sysex.data(), static_cast<ULONG>(sysex.size())), MidiByteQueue::kLimit);
  EXPECT_EQ(input.Dropped(), 100u);
  EXPECT_EQ(input.Pop(), 0xF0);
}

}  // namespace
