// The mido script of the MIDI drivers' tests that reads a MIDI line: the
// installed mido keeps no running status and resets on a real-time byte
// inside a message, both of which a line carries, so the bytes are cut
// into messages as a receiver does (running status; real-time bytes taken
// out where they stand) and each is built, checked and printed by mido.
// Answers one line per byte string: the messages' hex, joined by '|'. A
// message mido refuses (a status byte inside SysEx, a wrong length) fails
// the script.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace miditest {

inline constexpr char kMidoStream[] = R"(  msgs=[]
  st=0
  cur=[]
  need=0
  sx=None
  for b in raw:
    if b>=0xF8:
      msgs.append(mido.Message.from_bytes([b]))
    elif sx is not None:
      if b==0xF7:
        msgs.append(mido.Message.from_bytes([0xF0]+sx+[0xF7]))
        sx=None
      else:
        sx.append(b)
    elif b==0xF0:
      sx=[]
      st=0
    elif b>=0x80:
      st=b
      cur=[b]
      need=mido.messages.specs.SPEC_BY_STATUS[b]['length']
    elif st:
      if len(cur)==need:
        cur=[st]
      cur.append(b)
      if len(cur)==need:
        msgs.append(mido.Message.from_bytes(cur))
  out.write('|'.join(m.hex() for m in msgs)+'\n')
)";

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X", b);
    if (!s.empty()) s += ' ';
    s += part;
  }
  return s;
}

// A random MIDI stream: channel messages with and without running status,
// SysEx of 1 to 300 data bytes, real-time bytes inside messages; and the
// messages a receiver reads from it, in order, as mido prints them. No F5
// (the select family's port selector) and no FF (its fill byte).
struct Traffic {
  std::vector<uint8_t> stream;
  std::string expected;
  size_t messages = 0;
};

inline Traffic MakeTraffic(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  static constexpr uint8_t kRealTime[] = {0xF8, 0xFA, 0xFB, 0xFC, 0xFE};
  static constexpr uint8_t kStatus[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
  Traffic t;
  std::vector<std::string> read;
  uint8_t running = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> message;
    const bool sysex = i < 2 || rng() % 10 == 0;
    if (sysex) {
      // The first two are the shortest and the longest.
      const size_t length = i == 0 ? 1 : i == 1 ? 300 : 1 + rng() % 300;
      message.push_back(0xF0);
      for (size_t k = 0; k < length; ++k) message.push_back(static_cast<uint8_t>(rng() % 128));
      message.push_back(0xF7);
    } else {
      const uint8_t status = running && rng() % 2 ? running : static_cast<uint8_t>(kStatus[rng() % 7] | rng() % 16);
      message.push_back(status);
      const size_t data = status >= 0xC0 && status < 0xE0 ? 1 : 2;
      for (size_t k = 0; k < data; ++k) message.push_back(static_cast<uint8_t>(rng() % 128));
    }
    std::vector<uint8_t> wire = message;
    if (!sysex && message[0] == running && rng() % 4 != 0) wire.erase(wire.begin());
    running = sysex ? 0 : message[0];
    for (size_t k = 0; k < wire.size(); ++k) {
      if (k > 0 && rng() % 6 == 0) {
        const uint8_t rt = kRealTime[rng() % std::size(kRealTime)];
        t.stream.push_back(rt);
        read.push_back(Hex({rt}));
      }
      t.stream.push_back(wire[k]);
    }
    read.push_back(Hex(message));
  }
  for (const auto& r : read) t.expected += (t.expected.empty() ? "" : "|") + r;
  t.messages = read.size();
  return t;
}

}  // namespace miditest
