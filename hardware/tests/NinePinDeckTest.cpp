// The simulated 9-pin deck alone, on the card's and the FireWire node's
// RS-422 ports, and its machine-description word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "hardware/MachineDescription.h"
#include "hardware/decks/NinePinDeck.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using hardware::NinePinDeck;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kSecond = 10'000'000;

Bytes WithSum(Bytes message) {
  uint8_t sum = 0;
  for (uint8_t b : message) sum = static_cast<uint8_t>(sum + b);
  message.push_back(sum);
  return message;
}

// Sends one command and answers the deck's reply joined from its chunks.
Bytes Ask(NinePinDeck& deck, const Bytes& command, int64_t now) {
  const Bytes message = WithSum(command);
  deck.Receive(message.data(), message.size(), now);
  Bytes reply;
  for (const Bytes& chunk : deck.TakeOutput()) reply.insert(reply.end(), chunk.begin(), chunk.end());
  return reply;
}

Bytes TimeReply(NinePinDeck& deck, int64_t now) { return Ask(deck, {0x61, 0x0C, 0x01}, now); }

TEST(NinePinDeckTest, AnswersSensesWithTimeAndStatusAndTheRestWithAckOrNak) {
  NinePinDeck deck(NinePinDeck::Rate::k25, 90000);  // 01:00:00:00
  EXPECT_EQ(TimeReply(deck, 0), WithSum({0x74, 0x04, 0x00, 0x00, 0x00, 0x01}));
  const Bytes status = Ask(deck, {0x61, 0x20, 0x09}, 0);
  ASSERT_EQ(status.size(), 12u) << "79 20, nine status bytes and the sum";
  EXPECT_EQ(status[0], 0x79);
  EXPECT_EQ(status[1], 0x20);
  EXPECT_EQ(status[3], 0xA0) << "standby and stopped";
  EXPECT_EQ(Ask(deck, {0x61, 0x20, 0x12}, 0), WithSum({0x72, 0x20, 0xA0, 0x00})) << "bytes 1 and 2 only";
  EXPECT_EQ(Ask(deck, {0x20, 0x04}, 0), WithSum({0x10, 0x01}));
  EXPECT_EQ(Ask(deck, {0x20, 0x77}, 0), WithSum({0x11, 0x12, 0x01})) << "an unknown command";
  Bytes bad = WithSum({0x20, 0x01});
  bad.back() ^= 1;
  deck.Receive(bad.data(), bad.size(), 0);
  EXPECT_EQ(deck.TakeOutput(), std::vector<Bytes>{WithSum({0x11, 0x12, 0x04})}) << "a wrong sum";
  EXPECT_EQ(deck.Speed(), 0) << "and the command is not obeyed";
  // A message that arrives in two writes is answered once it is whole.
  const Bytes play = WithSum({0x20, 0x01});
  deck.Receive(play.data(), 1, 0);
  EXPECT_TRUE(deck.TakeOutput().empty());
  deck.Receive(play.data() + 1, 2, 0);
  EXPECT_EQ(deck.TakeOutput().size(), 1u);
  EXPECT_EQ(deck.Speed(), 1);
}

TEST(NinePinDeckTest, TheTapeMovesOnTheClockAtTheCommandedSpeed) {
  NinePinDeck deck(NinePinDeck::Rate::k25, 1000);
  struct Case {
    Bytes command;
    double seconds;
    int32_t frames;  // moved in that time
    uint8_t status2;
  };
  const Case cases[] = {
      {{0x20, 0x01}, 2, 50, 0x00},                // play
      {{0x21, 0x13, 0x40}, 1, 25, 0x20},          // shuttle at 1x
      {{0x21, 0x23, 0x60}, 1, -250, 0x24},        // reverse at 10x
      {{0x21, 0x11, 0x16}, 10, 12, 0x10},         // jog at 0.0487x
      {{0x21, 0x13, 0x00}, 5, 0, 0x22},           // still
      {{0x21, 0x12, 0x20}, 10, 25, 0x08},         // var at 0.1x
  };
  int64_t now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.command[0]) << " " << int(c.command[1]));
    ASSERT_EQ(Ask(deck, c.command, now), WithSum({0x10, 0x01}));
    const int64_t from = deck.Frame(now);
    now += static_cast<int64_t>(c.seconds * kSecond);
    EXPECT_NEAR(static_cast<int64_t>(deck.Frame(now)) - from, c.frames, 1);
    EXPECT_EQ(deck.Status(now)[2] & 0x3E, c.status2);
  }
  // Cue up with data winds to the point and stops there, cue-up complete.
  Ask(deck, {0x24, 0x31, 0x00, 0x00, 0x01, 0x00}, now);  // 00:01:00:00
  now += 60 * kSecond;
  EXPECT_EQ(deck.Frame(now), 1500u);
  EXPECT_EQ(deck.Status(now)[2] & 0x03, 0x03) << "still and cue-up complete";
  EXPECT_EQ(deck.Speed(), 0);
}

TEST(NinePinDeckTest, DropFrameTimecodesCarryBitSixAndSkipTwoNumbersAMinute) {
  NinePinDeck deck(NinePinDeck::Rate::k2997DropFrame, 1800);
  EXPECT_EQ(TimeReply(deck, 0), WithSum({0x74, 0x04, 0x42, 0x00, 0x01, 0x00})) << "00:01:00;02";
  uint8_t h, m, s, f;
  deck.ToTimecode(17982, &h, &m, &s, &f);
  EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({0, 10, 0, 0}));
  deck.ToTimecode(1799, &h, &m, &s, &f);
  EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({0, 0, 59, 29}));
  EXPECT_EQ(deck.ToFrames(0, 10, 0, 0), 17982u);
  for (uint32_t frame : {0u, 1799u, 1800u, 17981u, 107892u, 200000u}) {
    deck.ToTimecode(frame, &h, &m, &s, &f);
    EXPECT_EQ(deck.ToFrames(h, m, s, f), frame);
  }
}

TEST(NinePinDeckTest, AnAutoEditRecordsFromTheInToTheOutPoint) {
  NinePinDeck deck(NinePinDeck::Rate::k25, 0);
  int64_t now = 0;
  Ask(deck, {0x44, 0x14, 0x00, 0x00, 0x00, 0x01}, now);  // in 01:00:00:00
  Ask(deck, {0x44, 0x15, 0x00, 0x04, 0x00, 0x01}, now);  // out 01:00:04:00
  Ask(deck, {0x44, 0x31, 0x00, 0x03, 0x00, 0x00}, now);  // 3 s preroll
  EXPECT_EQ(deck.InPreset(), 90000u);
  EXPECT_EQ(deck.OutPreset(), 90100u);
  EXPECT_EQ(deck.PrerollSeconds(), 3u);
  Ask(deck, {0x20, 0x42}, now);
  EXPECT_EQ(deck.Frame(now), 90000u - 75);
  EXPECT_EQ(deck.Status(now)[4] & 1, 1) << "prerolling";
  now += 3 * kSecond + kSecond / 5;
  const Bytes status = deck.Status(now);
  EXPECT_EQ(status[1] & 0x83, 0x83) << "standby, recording, playing";
  EXPECT_EQ(status[4] & 1, 0);
  EXPECT_TRUE(deck.Recorded(now).empty()) << "still recording";
  now += 5 * kSecond;
  const auto recorded = deck.Recorded(now);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].in, 90000u);
  EXPECT_EQ(recorded[0].out, 90100u);
  EXPECT_EQ(deck.Status(now)[1] & 0x03, 0x01) << "post-roll plays without recording";
  // An edit ended early keeps what it recorded up to there.
  Ask(deck, {0x20, 0x42}, now);
  now += 4 * kSecond;  // one second past the in point
  Ask(deck, {0x20, 0x64}, now);
  ASSERT_EQ(deck.Recorded(now).size(), 2u);
  EXPECT_EQ(deck.Recorded(now)[1].out, 90025u);
}

// The pictures at the deck's input go on tape only while it records,
// each at the frame under the head, between the in and the out point;
// also when each picture's time lies behind a status the deck answered
// first (a device stamps its pictures on its own frame grid), which moves
// the tape no further.
TEST(NinePinDeckTest, AnEditRecordsThePicturesAtItsInputFrameByFrame) {
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "each picture behind a status" : "in time order");
    NinePinDeck deck(NinePinDeck::Rate::k25, 0);
    int64_t now = 0;
    Ask(deck, {0x44, 0x14, 0x00, 0x10, 0x00, 0x00}, now);  // in 00:00:10:00
    Ask(deck, {0x44, 0x15, 0x00, 0x12, 0x00, 0x00}, now);  // out 00:00:12:00
    Ask(deck, {0x44, 0x31, 0x00, 0x02, 0x00, 0x00}, now);  // 2 s preroll
    Ask(deck, {0x20, 0x42}, now);
    ASSERT_EQ(deck.Frame(now), 200u);
    // A picture a frame period, half a period after each frame starts, from
    // the preroll through the post-roll; picture n is 1000 bytes of n after
    // 100 bytes of blanking.
    const int64_t period = kSecond / 25;
    for (int n = 0; n < 150; ++n) {
      std::vector<uint8_t> picture(1000, static_cast<uint8_t>(n));
      std::fill(picture.begin(), picture.begin() + 100, uint8_t{0xB0});
      if (behind) deck.Status(now + n * period + 3 * period / 4);
      deck.VideoIn(picture, now + n * period + period / 2);
    }
    now += 150 * period;
    EXPECT_EQ(deck.Frame(now), 350u) << "the tape moved at its speed";
    const auto recorded = deck.Recorded(now);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].in, 250u);
    EXPECT_EQ(recorded[0].out, 300u);
    for (uint32_t frame = 195; frame < 305; ++frame) {
      SCOPED_TRACE(frame);
      const std::vector<uint8_t> held = deck.TapePicture(frame);
      if (frame < 250 || frame >= 300) {
        EXPECT_TRUE(held.empty()) << "nothing outside the edit";
        continue;
      }
      ASSERT_EQ(held.size(), NinePinDeck::kPictureBytes) << "a sample of the picture";
      EXPECT_EQ(held, std::vector<uint8_t>(NinePinDeck::kPictureBytes, static_cast<uint8_t>(frame - 200)));
    }
    // Pictures that come while it does not record leave the tape alone.
    deck.VideoIn(std::vector<uint8_t>(100, 0xEE), now);
    EXPECT_TRUE(deck.TapePicture(deck.Frame(now)).empty());
    EXPECT_EQ(deck.TapePicture(260), std::vector<uint8_t>(NinePinDeck::kPictureBytes, 60));
  }
}

// A FireWire video unit plays out what it takes on its stream: each frame
// it took whole reaches the deck on its RS-422 port at the machine time it
// completed, so an edit records the unit's played pictures in order, and
// nothing while the unit does not play.
TEST(NinePinDeckTest, AFireWireUnitsPlayedFramesReachItsDeckWhileAnEditRecords) {
  platform::testing::ScopedManualClock clock;
  std::string error;
  hardware::MachineDescription description;
  ASSERT_TRUE(hardware::MachineDescription::Parse("firewire Video product=36 video=1 deck=9pin:00:00:00:00\n",
                                                  &description, &error))
      << error;
  const auto units = hardware::MakeUnits(description.units[0]);
  auto& isoc = static_cast<hardware::FwVideoUnit&>(*units[1]);
  ASSERT_EQ(isoc.Role(), hardware::FwVideoNode::Role::kIsoc);
  hardware::FwVideoNode& node = isoc.Node();
  const std::shared_ptr<NinePinDeck> deck = node.Deck();
  ASSERT_TRUE(deck);
  constexpr uint32_t kFrameBytes = 1000;
  node.SetFrameBytes(kFrameBytes);
  // Frame n of the stream, in two packets: 1000 bytes of n.
  const auto hear = [&](int n) {
    const Bytes half(kFrameBytes / 2, static_cast<uint8_t>(n));
    isoc.HearPacket(n, 0, half.data(), kFrameBytes / 2);
    const Bytes null(4, 0);
    isoc.HearPacket(n, 0, null.data(), 4);
    isoc.HearPacket(n, 0, half.data(), kFrameBytes / 2);
  };

  const int64_t now = platform::Clock::Now();
  Ask(*deck, {0x44, 0x14, 0x00, 0x02, 0x00, 0x00}, now);  // in 00:00:02:00
  Ask(*deck, {0x44, 0x15, 0x00, 0x03, 0x00, 0x00}, now);  // out 00:00:03:00
  Ask(*deck, {0x44, 0x31, 0x00, 0x01, 0x00, 0x00}, now);  // 1 s preroll
  Ask(*deck, {0x20, 0x42}, now);
  ASSERT_EQ(deck->Frame(now), 25u);
  // The unit plays from 1.2 s on: a frame completes half a frame period
  // into each tape frame, from frame 55 (of the tape's 50 to 74 recorded).
  const int64_t period = kSecond / 25;
  for (int n = 0; n < 60; ++n) {
    const int64_t at = now + n * period + period / 2;
    platform::Clock::Advance(at - platform::Clock::Now());
    if (n == 30) {
      node.SetRegister(hardware::FwVideoNode::kMode, hardware::FwVideoNode::kModePlayback);
      node.SetRegister(hardware::FwVideoNode::kStreamControl, 1);
    }
    hear(n);
  }
  const auto recorded = deck->Recorded(platform::Clock::Now());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].in, 50u);
  EXPECT_EQ(recorded[0].out, 75u);
  for (uint32_t frame = 45; frame < 80; ++frame) {
    SCOPED_TRACE(frame);
    const Bytes held = deck->TapePicture(frame);
    if (frame < 55 || frame >= 75) {
      EXPECT_TRUE(held.empty()) << "before the unit played, or outside the edit";
      continue;
    }
    EXPECT_EQ(held, Bytes(NinePinDeck::kPictureBytes, static_cast<uint8_t>(frame - 25)));
  }
  EXPECT_EQ(node.FramesPlayed(), 30u);
}

// Fed a reference on a card's grid of whole ticks, a deck playing at play
// speed changes its tape frame at each of the reference's frame starts and
// holds it between them, whatever the phase it started playing at; also
// when a position is read a little after a frame start the reference has
// not yet handed over (the card late). A reference at another rate does not
// lock it, and once the reference stops the tape runs free at play speed.
TEST(NinePinDeckTest, LockedToAReferenceTheTapeFrameChangesAtItsFrameStarts) {
  struct Case {
    NinePinDeck::Rate rate;
    int64_t grid;  // the reference's frame period in ticks
    double phase;  // where in a reference frame the deck starts to play
    bool late;     // each frame start handed over after a read past it
  };
  const Case cases[] = {
      {NinePinDeck::Rate::k2997DropFrame, 333667, 0.0, false}, {NinePinDeck::Rate::k2997DropFrame, 333667, 0.3, false},
      {NinePinDeck::Rate::k2997DropFrame, 333667, 0.7, true},  {NinePinDeck::Rate::k2997DropFrame, 333667, 0.99, false},
      {NinePinDeck::Rate::k25, 400000, 0.5, false},            {NinePinDeck::Rate::k25, 400000, 0.05, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.grid << " phase " << c.phase << (c.late ? " late" : ""));
    NinePinDeck deck(c.rate, 1000);
    const int64_t origin = 5 * kSecond + 1234;
    const auto start = [&](int k) { return origin + k * c.grid; };
    deck.ReferenceIn(start(0));
    deck.ReferenceIn(start(1));
    const int64_t play = start(1) + static_cast<int64_t>(c.phase * static_cast<double>(c.grid));
    ASSERT_EQ(Ask(deck, {0x20, 0x01}, play), WithSum({0x10, 0x01}));
    uint32_t previous = deck.Frame(play);
    EXPECT_EQ(previous, 1000u);
    for (int k = 2; k < 200; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(deck.Frame(start(k) - 1), previous) << "held up to the frame start";
      if (c.late) {
        ASSERT_EQ(deck.Frame(start(k) + c.grid / 4), previous + 1) << "a read past the frame start";
        deck.ReferenceIn(start(k));
      } else {
        deck.ReferenceIn(start(k));
        ASSERT_EQ(deck.Frame(start(k)), previous + 1) << "the next frame at the frame start";
      }
      ASSERT_EQ(deck.Frame(start(k) + c.grid / 2), previous + 1) << "and held";
      previous += 1;
    }
    // The reference stops: the lock holds for its frames, then the tape
    // runs free at play speed.
    const int64_t end = start(199);
    EXPECT_EQ(deck.Frame(end + 5 * c.grid - 1), previous + 4);
    const int64_t later = end + 2 * kSecond;
    EXPECT_NEAR(static_cast<double>(deck.Frame(later)) - previous,
                2 * deck.FramesPerSecond(), 1.5);
  }
  // A 25-frame reference to a 29.97 deck: its tape runs at its own rate,
  // from the phase it started at.
  NinePinDeck deck(NinePinDeck::Rate::k2997DropFrame, 1000);
  int next = 0;
  const auto referenceUpTo = [&](int64_t t) {
    for (; kSecond + next * 400000 <= t; ++next) deck.ReferenceIn(kSecond + next * 400000);
  };
  const int64_t play = kSecond + 2 * 400000 + 200000;
  referenceUpTo(play);
  Ask(deck, {0x20, 0x01}, play);
  const double period = kSecond / deck.FramesPerSecond();
  for (int n = 1; n < 60; ++n) {
    SCOPED_TRACE(n);
    const int64_t own = play + static_cast<int64_t>(std::ceil(n * period));
    referenceUpTo(own - 2);
    ASSERT_EQ(deck.Frame(own - 2), 999u + n);
    ASSERT_EQ(deck.Frame(own + 2), 1000u + n);
  }
}

TEST(NinePinDeckTest, SplitRepliesComeAsTwoChunks) {
  NinePinDeck deck;
  deck.SplitReplies(true);
  const Bytes sense = WithSum({0x61, 0x20, 0x09});
  deck.Receive(sense.data(), sense.size(), 0);
  const auto chunks = deck.TakeOutput();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 6u);
  EXPECT_EQ(chunks[1].size(), 6u);
  EXPECT_EQ(chunks[0][0], 0x79);
}

TEST(NinePinDeckTest, TheWordParksTheDeckAtItsTimecode) {
  std::string error;
  auto deck = NinePinDeck::FromWord("9pin:01:00:00:00", &error);
  ASSERT_TRUE(deck) << error;
  EXPECT_EQ(deck->Frame(0), 90000u);
  EXPECT_EQ(deck->CountingRate(), NinePinDeck::Rate::k25);
  EXPECT_EQ(deck->Word(), "9pin:01:00:00:00");
  auto dropFrame = NinePinDeck::FromWord("9pin:00:01:00;02", &error);
  ASSERT_TRUE(dropFrame) << error;
  EXPECT_EQ(dropFrame->CountingRate(), NinePinDeck::Rate::k2997DropFrame);
  EXPECT_EQ(dropFrame->Frame(0), 1800u);
  ASSERT_TRUE(NinePinDeck::FromWord("9pin", &error));
  for (const char* bad : {"9pin:", "9pin:1:00:00:00", "9pin:01:00:00:25", "9pin:00:01:00;00", "vtr", "9pin:24:00:00:00"})
    EXPECT_FALSE(NinePinDeck::FromWord(bad, &error)) << bad;

  hardware::MachineDescription description;
  ASSERT_TRUE(hardware::MachineDescription::Parse(
      "pcie Sarvex product=pcivideo model=1 deck=9pin:01:00:00:00\n"
      "firewire Video product=20 video=1 deck=9pin:00:00:10:00\n",
      &description, &error))
      << error;
  EXPECT_EQ(description.units[0].deck, "9pin:01:00:00:00");
  hardware::MachineDescription again;
  ASSERT_TRUE(hardware::MachineDescription::Parse(description.Format(), &again, &error)) << error;
  EXPECT_EQ(again.units[1].deck, "9pin:00:00:10:00");
  auto units = hardware::MakeUnits(description.units[0]);
  auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(units.back());
  ASSERT_TRUE(card && card->Deck());
  EXPECT_EQ(card->Deck()->Frame(0), 90000u);
  units = hardware::MakeUnits(description.units[1]);
  ASSERT_TRUE(static_cast<hardware::FwVideoUnit&>(*units[0]).Node().Deck());
  for (const char* line : {"firewire Tavrik product=21 deck=9pin", "pcie PCI-KQR deck=9pin",
                           "pcie Sarvex product=pcivideo deck=9pin:99"})
    EXPECT_FALSE(hardware::MachineDescription::Parse(line, &description, &error)) << line;
}

// Without a tape, or switched to local, the deck still senses but the
// tape does not move; a tape put in or the switch back to remote frees it.
TEST(NinePinDeckTest, ATapelessOrLocalDeckSensesButDoesNotMove) {
  std::string error;
  struct Case {
    const char* word;
    uint8_t status0;
    bool tapeIn, local;
  };
  const Case cases[] = {{"9pin:notape", 0x20, false, false},
                        {"9pin:00:00:10:00:local", 0x01, true, true},
                        {"9pin:00:00:10:00:notape:local", 0x21, false, true},
                        {"9pin:local:notape", 0x21, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto deck = NinePinDeck::FromWord(c.word, &error);
    ASSERT_TRUE(deck) << error;
    EXPECT_EQ(deck->TapeIn(), c.tapeIn);
    EXPECT_EQ(deck->Local(), c.local);
    EXPECT_EQ(Ask(*deck, {0x61, 0x20, 0x01}, 0), WithSum({0x71, 0x20, c.status0})) << "status byte 0";
    const uint32_t at = deck->Frame(0);
    EXPECT_EQ(TimeReply(*deck, 0).size(), 7u) << "the time is still sensed";
    for (const Bytes& command : {Bytes{0x20, 0x01}, Bytes{0x21, 0x23, 0x60}, Bytes{0x20, 0x10},
                                 Bytes{0x24, 0x31, 0x00, 0x00, 0x05, 0x00}, Bytes{0x20, 0x42}, Bytes{0x20, 0x02}}) {
      EXPECT_EQ(Ask(*deck, command, 0), WithSum({0x10, 0x01}));
      EXPECT_EQ(deck->Speed(), 0) << int(command[1]);
    }
    EXPECT_EQ(deck->Frame(10 * kSecond), at);
    EXPECT_TRUE(deck->Recorded(10 * kSecond).empty());
    EXPECT_EQ(Ask(*deck, {0x20, 0x77}, 10 * kSecond), c.local ? WithSum({0x10, 0x01}) : WithSum({0x11, 0x12, 0x01}))
        << "local takes every control command; without a tape an unknown one is still refused";
    // The word says the state the deck is in, and gives it back.
    auto again = NinePinDeck::FromWord(deck->Word(), &error);
    ASSERT_TRUE(again) << deck->Word();
    EXPECT_EQ(again->TapeIn(), c.tapeIn);
    EXPECT_EQ(again->Local(), c.local);
    // Freed, it plays.
    deck->InsertTape();
    deck->SetLocal(false);
    EXPECT_EQ(Ask(*deck, {0x61, 0x20, 0x01}, 10 * kSecond), WithSum({0x71, 0x20, 0x00}));
    Ask(*deck, {0x20, 0x01}, 10 * kSecond);
    EXPECT_EQ(deck->Frame(12 * kSecond), at + 50);
  }
  // The preset commands are refused in local mode too: the in point stays.
  auto local = NinePinDeck::FromWord("9pin:local", &error);
  ASSERT_TRUE(local);
  Ask(*local, {0x44, 0x14, 0x00, 0x10, 0x00, 0x00}, 0);
  EXPECT_EQ(local->InPreset(), 0u);
  // An ejected deck has no tape.
  auto ejected = NinePinDeck::FromWord("9pin", &error);
  Ask(*ejected, {0x20, 0x0F}, 0);
  EXPECT_EQ(ejected->Word(), "9pin:00:00:00:00:notape");
  for (const char* bad : {"9pin:notape:notape", "9pin::local", "9pin:local:local", "9pin:01:00:00:00:remote",
                          "9pin:notape:01:00:00:00"})
    EXPECT_FALSE(NinePinDeck::FromWord(bad, &error)) << bad;
}

// The card hands each deck-control message of its mailbox to the deck and
// gives the answer back in status records of at most seven bytes, one
// record after the other.
TEST(NinePinDeckTest, TheCardCarriesMessagesToTheDeckAndItsAnswerBack) {
  struct Host : hardware::PcieUnit::Host {
    void* Dma(uint32_t address, uint32_t length) override { return Dma64(address, length); }
    void* Dma64(uint64_t address, uint32_t length) override {
      return address >= 0x10000000 && address + length <= 0x10000000 + page.size() ? page.data() + (address - 0x10000000)
                                                                                  : nullptr;
    }
    void RaiseInterrupt() override {}
    std::vector<uint8_t> page = std::vector<uint8_t>(4096);
  } host;
  platform::Clock::SetManual(true);
  hardware::PciVideoCard card("Sarvex", 1, 1, 1);
  auto deck = std::make_shared<NinePinDeck>(NinePinDeck::Rate::k25, 90000);
  card.AttachDeck(deck);
  card.AttachHost(&host);
  card.WriteBar(0, 1024, 4, 1);
  card.WriteBar(0, 1028, 4, 0x10000000);
  card.WriteBar(0, 1032, 4, 0x10000000 + 32);
  int64_t now = platform::Clock::Now();
  const Bytes sense = WithSum({0x61, 0x20, 0x09});
  uint8_t message[8] = {static_cast<uint8_t>(sense.size())};
  std::memcpy(message + 1, sense.data(), sense.size());
  std::memcpy(host.page.data() + 20, message, 8);
  host.page[28] = 1;
  host.page[29] = 0x81;
  card.Advance(now);
  EXPECT_EQ(deck->Commands(), (std::vector<Bytes>{{0x61, 0x20, 0x09}}));
  now += 10'000;
  card.Advance(now);
  // The acknowledgement, then the answer in two records.
  Bytes answer;
  int parts = 0;
  for (int slot = 0; slot < 16; ++slot) {
    const uint8_t* record = host.page.data() + 32 + 32 * slot;
    uint32_t flags;
    std::memcpy(&flags, record, 4);
    if (!(flags & (1u << 6)) || record[30] != 1) continue;
    ++parts;
    answer.insert(answer.end(), record + 21, record + 21 + record[20]);
  }
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(answer.size(), 12u);
  EXPECT_EQ(answer, WithSum(Bytes(answer.begin(), answer.end() - 1)));
  EXPECT_EQ(answer[0], 0x79);
  card.AttachHost(nullptr);
  platform::Clock::SetManual(false);
}

TEST(NinePinDeckTest, TheFireWireNodeSendsEachAnswerAsADataPacket) {
  hardware::ConfigRom::Fields fields;
  fields.vendorId = hardware::kSimulatedVendorId;
  fields.uniqueId = 1;
  fields.softwareVersion = 20;
  const auto units = hardware::FwVideoNode::Make("Video", fields);
  auto& rs422 = static_cast<hardware::FwVideoUnit&>(*units[0]);
  auto& node = rs422.Node();
  auto deck = std::make_shared<NinePinDeck>(NinePinDeck::Rate::k25, 90000);
  node.AttachDeck(deck);
  std::vector<Bytes> packets;
  rs422.SetHostWriter([&packets](uint16_t, uint64_t, const uint8_t* bytes, uint32_t length) {
    packets.emplace_back(bytes, bytes + length);
    return true;
  });
  node.SetRegister(hardware::FwVideoNode::kRs422NotifyHigh, 0xFFC00002);
  node.SetRegister(hardware::FwVideoNode::kRs422NotifyLow, 0x00000200);
  const Bytes sense = WithSum({0x61, 0x0C, 0x01});
  Bytes record = {0, 0, static_cast<uint8_t>(sense.size()), 1};
  record.insert(record.end(), sense.begin(), sense.end());
  record.resize(8);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(rs422.Write(hardware::FwVideoNode::kRs422Port, record.data(), 8, nullptr),
              hardware::FireWireUnit::Answer::kNow);
  ASSERT_EQ(packets.size(), 2u);
  const Bytes reply = WithSum({0x74, 0x04, 0x00, 0x00, 0x00, 0x01});
  EXPECT_EQ(packets[0][2], reply.size());
  EXPECT_EQ(packets[0][3], 3) << "a data packet";
  EXPECT_EQ(Bytes(packets[0].begin() + 8, packets[0].begin() + 8 + reply.size()), reply);
  EXPECT_EQ(packets[0][7], 1);
  EXPECT_EQ(packets[1][7], 2) << "each with the next sequence";
}

}  // namespace
