// Random traffic of several sources through one queue (running status,
// SysEx, real-time bytes anywhere, writes split at random), read back
// from the wire by alsa-lib's MIDI event coder and by python3-mido: each
// source's messages arrive whole and in order. Sources are told apart by
// their channel and by the first data byte of their SysEx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/midi/port/MidiByteQueue.h"
#include "drivers/midi/tests/MidoStream.h"
#include "platform/win32/testing/Mido.h"

#ifdef ZARN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Bytes>;
constexpr int kSources = 5;

struct Traffic {
  std::vector<Bytes> streams;            // per source, as it writes
  std::vector<Messages> expected;        // per source, whole messages
  size_t realTime = 0;
};

Traffic MakeTraffic(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  Traffic t;
  t.streams.resize(kSources);
  t.expected.resize(kSources);
  for (int s = 0; s < kSources; ++s) {
    Bytes& out = t.streams[s];
    uint8_t running = 0;
    for (int m = 0; m < 150; ++m) {
      Bytes message;
      const int kind = pick(10);
      if (kind < 2) {
        message = {0xF0, 0x7D, static_cast<uint8_t>(s)};
        const int length = pick(60);
        for (int i = 0; i < length; ++i) message.push_back(static_cast<uint8_t>(pick(128)));
        message.push_back(0xF7);
        running = 0;
      } else {
        static constexpr uint8_t kStatus[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
        const uint8_t status = static_cast<uint8_t>(kStatus[pick(7)] | s);
        message = {status, static_cast<uint8_t>(pick(128))};
        if (status < 0xC0 || status >= 0xE0) message.push_back(static_cast<uint8_t>(pick(128)));
      }
      t.expected[s].push_back(message);
      // Running status where the status repeats, now and then.
      size_t from = 0;
      if (message[0] < 0xF0 && message[0] == running && pick(2)) from = 1;
      if (message[0] < 0xF0) running = message[0];
      for (size_t i = from; i < message.size(); ++i) {
        if (pick(12) == 0) {
          out.push_back(0xF8);
          ++t.realTime;
        }
        out.push_back(message[i]);
      }
    }
  }
  return t;
}

// The wire: the sources' streams cut into random pieces, interleaved at
// random, drained now and then.
Bytes RunQueue(const Traffic& t, uint32_t seed) {
  std::mt19937 rng(seed);
  MidiByteQueue queue;
  int sources[kSources];
  std::vector<size_t> at(kSources, 0);
  Bytes wire;
  auto drain = [&] {
    uint8_t part[97];
    while (ULONG n = queue.Peek(part, sizeof(part))) {
      wire.insert(wire.end(), part, part + n);
      queue.Remove(n);
    }
  };
  for (;;) {
    std::vector<int> open;
    for (int s = 0; s < kSources; ++s)
      if (at[s] < t.streams[s].size()) open.push_back(s);
    if (open.empty()) break;
    const int s = open[rng() % open.size()];
    const size_t n = std::min<size_t>(1 + rng() % 7, t.streams[s].size() - at[s]);
    EXPECT_EQ(queue.Append(&sources[s], t.streams[s].data() + at[s], static_cast<ULONG>(n)), n);
    at[s] += n;
    if (rng() % 5 == 0) drain();
  }
  drain();
  return wire;
}

std::string Hex(const Bytes& bytes) {
  std::string s;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X ", b);
    s += part;
  }
  return s;
}

// Sorts decoded messages back to their sources and counts real-time ones.
void Check(const Traffic& t, const Messages& decoded, const std::string& decoder) {
  std::vector<Messages> got(kSources);
  size_t realTime = 0;
  for (const Bytes& m : decoded) {
    ASSERT_FALSE(m.empty()) << decoder;
    if (m[0] >= 0xF8) {
      ++realTime;
      continue;
    }
    const int source = m[0] == 0xF0 ? (m.size() > 2 ? m[2] : -1) : (m[0] & 0x0F);
    ASSERT_TRUE(source >= 0 && source < kSources) << decoder << ": a message of no source";
    got[source].push_back(m);
  }
  EXPECT_EQ(realTime, t.realTime) << decoder;
  for (int s = 0; s < kSources; ++s) {
    EXPECT_EQ(got[s].size(), t.expected[s].size()) << decoder << ", source " << s;
    for (size_t i = 0; i < std::min(got[s].size(), t.expected[s].size()); ++i)
      if (got[s][i] != t.expected[s][i]) {
        ADD_FAILURE() << decoder << ", source " << s << ", message " << i << ": " << Hex(got[s][i]) << " instead of "
                      << Hex(t.expected[s][i]);
        break;
      }
  }
}

Messages DecodeWithAlsa(const Bytes& wire) {
  Messages out;
#ifdef ZARN_HAVE_ALSA
  snd_midi_event_t* coder = nullptr;
  if (snd_midi_event_new(1024, &coder) < 0) {
    ADD_FAILURE() << "alsa-lib's MIDI event coder could not be made";
    return out;
  }
  snd_midi_event_t* back = nullptr;
  snd_midi_event_new(1024, &back);
  snd_midi_event_no_status(back, 1);
  for (uint8_t b : wire) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    if (snd_midi_event_encode_byte(coder, b, &event) != 1) continue;
    unsigned char bytes[1024];
    snd_midi_event_reset_decode(back);
    const long n = snd_midi_event_decode(back, bytes, sizeof(bytes), &event);
    if (n > 0) out.emplace_back(bytes, bytes + n);
  }
  snd_midi_event_free(coder);
  snd_midi_event_free(back);
#else
  (void)wire;
  ADD_FAILURE() << "built without alsa-lib (libasound2-dev, scripts/packages.txt): the wire cannot be checked";
#endif
  return out;
}


Messages DecodeWithMido(const Bytes& wire) {
  Messages out;
  const auto lines = platform::testing::RunMido({wire}, miditest::kMidoStream, "queue");
  if (lines.size() != 1) {
    ADD_FAILURE() << "python3-mido (scripts/packages.txt) did not read the wire";
    return out;
  }
  std::stringstream all(lines[0]);
  for (std::string message; std::getline(all, message, '|');) {
    std::stringstream hex(message);
    Bytes m;
    for (std::string part; hex >> part;) m.push_back(static_cast<uint8_t>(std::stoi(part, nullptr, 16)));
    out.push_back(m);
  }
  return out;
}

TEST(MidiQueueDecoders, EverySourcesMessagesArriveWholeAndInOrder) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Traffic t = MakeTraffic(seed);
    const Bytes wire = RunQueue(t, seed * 7919);
    Check(t, DecodeWithAlsa(wire), "alsa-lib");
    Check(t, DecodeWithMido(wire), "mido");
  }
}

}  // namespace
