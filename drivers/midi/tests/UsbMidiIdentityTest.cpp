// The identity exchange of the select family's AV model, seen at the
// simulated interface: the port count of a networked pair, the box and its
// unique number, and the fresh number written back to a second interface
// that reports a number already held.
#include <gtest/gtest.h>

#include "drivers/midi/tests/UsbMidiMachine.h"
#include "drivers/midi/usb/UsbMidiController.h"
#include "platform/win32/testing/Mido.h"

namespace {

using hardware::UsbMidiUnit;
using usbmiditest::Bytes;
using usbmiditest::UsbMidiMachine;

UsbMidiUnit::Profile Av(bool networked, const std::array<uint8_t, 5>& id) {
  UsbMidiUnit::Profile p = UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv);
  p.id.networked = networked;
  std::copy(id.begin(), id.end(), p.id.uniqueID);
  return p;
}

ULONG NumberOf(const uint8_t* groups) {
  ULONG n = 0;
  for (int g = 4; g >= 0; --g) n = n << 7 | (groups[g] & 0x7F);
  return n;
}

std::shared_ptr<UsbMidiUnit> MakeAv(const UsbMidiUnit::Profile& p, uint64_t serial) {
  return std::make_shared<UsbMidiUnit>("av", UsbMidiUnit::DescriptorOf(UsbMidiUnit::kProductAv, p), serial, p);
}

// The replies of the identity exchange found among what the interface sent
// meanwhile: the byte that ends a false start may begin the reply itself.
TEST(UsbMidiReply, IsFoundAfterAStrayStartAndAnswersItsBytes) {
  const Bytes gsid = {0xF0, 0x00, 0x00, 0x33, 0x20, 0xFF, 0x02, 0xFF, 0x50, 0xFF, 0xFF};
  const Bytes reply = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x05, 0x02, 0x20, 0x50, 0x01, 0x05, 0xF7};
  const Bytes header = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20, 0x00};
  auto after = [](Bytes before, const Bytes& b) {
    before.insert(before.end(), b.begin(), b.end());
    return before;
  };
  const struct {
    const char* what;
    Bytes read;
    Bytes pattern;
    bool found;
  } cases[] = {
      {"the reply alone", reply, gsid, true},
      {"after a stray F0", after({0xF0}, reply), gsid, true},
      {"after two stray F0", after({0xF0, 0xF0}, reply), gsid, true},
      {"after a start that breaks off at an F0", after({0xF0, 0x00, 0x00}, reply), gsid, true},
      {"after other traffic", after({0xF8, 0x90, 0x3C, 0x7F, 0xFE}, reply), gsid, true},
      {"a header after a stray F0", after({0xF0}, after(header, {0x01, 0xF7})), header, true},
      // Cut just before its first wildcard: the F0 of the full reply after
      // it would have been taken as that wildcard's byte.
      {"after a reply cut before its wildcard", after(Bytes(reply.begin(), reply.begin() + 5), reply), gsid, true},
      {"after a reply cut before its second wildcard", after(Bytes(reply.begin(), reply.begin() + 7), reply), gsid,
       true},
      {"a header of another box", {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20, 0x08, 0xF7}, header, false},
      {"a cut reply", Bytes(reply.begin(), reply.begin() + 10), gsid, false},
      {"nothing", {}, gsid, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UCHAR match[16] = {};
    const bool found = UsbMidiMatchReply(c.read.data(), static_cast<ULONG>(c.read.size()), c.pattern.data(),
                                         static_cast<ULONG>(c.pattern.size()), match);
    EXPECT_EQ(found, c.found);
    if (!found) continue;
    // The wildcards take the reply's own bytes.
    const Bytes expected = c.pattern == gsid ? Bytes(reply.begin(), reply.begin() + gsid.size()) : c.pattern;
    EXPECT_EQ(Bytes(match, match + c.pattern.size()), expected);
  }
}

// The first interface, a networked pair, answers the bulk-dump header of
// both boxes and keeps its own number; the second, a single box, answers
// only box 0 and reports the same number, so it is given the next number no
// interface holds, written back to it as one SysEx message.
TEST_F(UsbMidiMachine, TwoAvInterfacesWithOneNumberGetTwoIndexes) {
  const std::array<uint8_t, 5> id = {0x21, 0x03, 0x00, 0x00, 0x00};
  const ULONG number = NumberOf(id.data());
  auto first = MakeAv(Av(true, id), 0x5A524E0000000101ull);
  auto second = MakeAv(Av(false, id), 0x5A524E0000000102ull);
  // Four exchanges of 500 ms each, and a few milliseconds of the start's
  // waits for the bus; the write-back goes out after them.
  const int tookFirst = PlugThroughStart(first);
  EXPECT_GE(tookFirst, 2000);
  EXPECT_LE(tookFirst, 2030);
  const int took = PlugThroughStart(second);
  EXPECT_GE(took, 2010);
  EXPECT_LE(took, 2040);

  const UsbMidiDeviceInfo one = Info(0), two = Info(1);
  EXPECT_EQ(one.kind, 4u);
  EXPECT_EQ(one.second, 16u);
  EXPECT_EQ(one.third, 16u);
  EXPECT_EQ(one.index, number);
  EXPECT_EQ(two.kind, 4u);
  EXPECT_EQ(two.second, 8u);
  EXPECT_EQ(two.third, 8u);
  EXPECT_EQ(two.index, number + 1);

  // What each interface heard on port 0: the two bulk-dump headers, the
  // box request, the number request, and for the second the new number.
  auto heard = [](const std::shared_ptr<UsbMidiUnit>& unit) {
    return unit->WithProtocol([](auto& p) { return p.Received(); });
  };
  const uint8_t box = first->GetProfile().id.box;
  const std::vector<Bytes> asked = {{0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, 0x00, 0xF7},
                                    {0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, 0x08, 0xF7},
                                    {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7},
                                    {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x20, 0x55, 0xF7}};
  EXPECT_EQ(heard(first), asked);
  const ULONG fresh = number + 1;
  const Bytes written = {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x01, 0x55, 0x01,
                         static_cast<uint8_t>(fresh & 0x7F), static_cast<uint8_t>(fresh >> 7 & 0x7F),
                         static_cast<uint8_t>(fresh >> 14 & 0x7F), static_cast<uint8_t>(fresh >> 21 & 0x7F),
                         static_cast<uint8_t>(fresh >> 28 & 0x0F), 0xF7};
  std::vector<Bytes> secondAsked = asked;
  secondAsked.push_back(written);
  EXPECT_EQ(heard(second), secondAsked);
  const Bytes stored = second->WithProtocol([](auto& p) { return Bytes(p.UniqueID(), p.UniqueID() + 5); });
  EXPECT_EQ(NumberOf(stored.data()), fresh);

  // mido reads the write-back as exactly one SysEx of its length, every
  // data byte below 0x80.
  ASSERT_TRUE(platform::testing::HaveMido()) << "/usr/bin/python3 cannot import mido (package python3-mido)";
  const auto lines = platform::testing::RunMido(
      {written},
      "  out.write('%d %s %d %d\\n'%(len(ms), ms[0].type, len(ms[0].bin()), all(b<0x80 for b in ms[0].data)))\n",
      "writeback");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "1 sysex 16 1");
}

}  // namespace
