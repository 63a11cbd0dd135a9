// The mixer-message parser: each message of the grammar becomes one handler
// call, whatever the pieces the stream arrives in; a truncated message waits
// for its rest; an unknown token resets the parser and fails the call; and
// no input, however malformed, makes it read past the bytes it was given.
#include "mixer/Source/Device/QuorlaParamMsgParser.h"

#include <gtest/gtest.h>

#include <random>

#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"

using namespace mixer_msg_test;

namespace {

struct StreamCase {
  const char* fName;
  Bytes fStream;
  CallLog fExpected;
};

std::vector<StreamCase> WellFormedCases() {
  return {
      {"one-byte tokens and padding", {0, 'a', 0, 'b', 'B', 0, 0, 'e'}, {"a", "b", "B", "e"}},
      {"byte: value then address", MsgI(7, 0x01020304), {"i 01020304 7"}},
      {"zero bytes inside a message are data", MsgI(0, 0x00000000), {"i 00000000 0"}},
      {"float: address then value", MsgF(0x02050202, -0.25f), {"f 02050202 -0.25"}},
      {"byte run of two", MsgRunI(0x0100000A, {1, 0}), {"I 0100000A 2: 1 0"}},
      {"float run of three (18 bytes)", MsgRunF(0x020A0300, {0.5f, 1, 2}),
       {"F 020A0300 3: 0.5 1 2"}},
      {"text of five", MsgD("Mix 1"), {"d Mix 1"}},
      {"hash: address then value", MsgHash(0xA1B2C3D4, 9), {"# A1B2C3D4 9"}},
      {"empty byte run", MsgRunI(0x01000000, {}), {"I 01000000 0:"}},
      {"empty float run", MsgRunF(0x01000000, {}), {"F 01000000 0:"}},
      {"empty text", MsgD(""), {"d "}},
      {"a sequence with padding between",
       Cat({{'b'}, MsgI(1, 0x02000001), {0, 0}, MsgF(0x00000700, 258), {0}, MsgHash(5, 6), {'e'}}),
       {"b", "i 02000001 1", "f 00000700 258", "# 00000005 6", "e"}},
  };
}

class MixerMsgParser : public ::testing::Test {
 protected:
  LogHandler fHandler;
  QuorlaParamMsgParser fParser{&fHandler};

  bool Feed(const Bytes& bytes) { return fParser.Parse(bytes.data(), uint32_t(bytes.size())); }
};

}  // namespace

TEST_F(MixerMsgParser, WellFormedMessagesInOneCall) {
  for (const StreamCase& c : WellFormedCases()) {
    SCOPED_TRACE(c.fName);
    fHandler.fLog.clear();
    GuardedBytes input(c.fStream);
    EXPECT_TRUE(fParser.Parse(input.Data(), input.Size()));
    EXPECT_EQ(fHandler.fLog, c.fExpected);
    EXPECT_EQ(fParser.State(), 0u);
  }
}

// Every cut of every stream into two calls, and the stream one byte per
// call, give the same calls as the whole stream; nothing is delivered
// before the message's last byte.
TEST_F(MixerMsgParser, MessagesSplitAcrossCalls) {
  for (const StreamCase& c : WellFormedCases()) {
    SCOPED_TRACE(c.fName);
    for (size_t cut = 0; cut <= c.fStream.size(); ++cut) {
      fHandler.fLog.clear();
      const Bytes head(c.fStream.begin(), c.fStream.begin() + cut);
      const Bytes tail(c.fStream.begin() + cut, c.fStream.end());
      GuardedBytes first(head), second(tail);
      ASSERT_TRUE(fParser.Parse(first.Data(), first.Size()));
      ASSERT_TRUE(fParser.Parse(second.Data(), second.Size()));
      EXPECT_EQ(fHandler.fLog, c.fExpected) << "cut at " << cut;
    }
    fHandler.fLog.clear();
    for (uint8_t byte : c.fStream) ASSERT_TRUE(fParser.Parse(&byte, 1));
    EXPECT_EQ(fHandler.fLog, c.fExpected);
  }
}

TEST_F(MixerMsgParser, ByteMessageIn2Plus4Bytes) {
  const Bytes m = MsgI(3, 0x01000204);
  ASSERT_TRUE(Feed(Bytes(m.begin(), m.begin() + 2)));
  EXPECT_TRUE(fHandler.fLog.empty());
  EXPECT_NE(fParser.State(), 0u);
  ASSERT_TRUE(Feed(Bytes(m.begin() + 2, m.end())));
  EXPECT_EQ(fHandler.fLog, (CallLog{"i 01000204 3"}));
}

// A truncated message delivers nothing and keeps waiting; a reset (the link
// dropped) forgets it, so its rest is then read as tokens.
TEST_F(MixerMsgParser, TruncatedMessageWaitsAndResetForgetsIt) {
  const Bytes m = MsgRunF(0x01000000, {1, 2});
  ASSERT_TRUE(Feed(Bytes(m.begin(), m.end() - 1)));
  EXPECT_TRUE(fHandler.fLog.empty());
  fParser.Reset();
  EXPECT_EQ(fParser.State(), 0u);
  // The float 2.0's last byte 0x40 is "@", no token.
  EXPECT_FALSE(Feed(Bytes(m.end() - 1, m.end())));
  EXPECT_TRUE(fHandler.fLog.empty());
  ASSERT_TRUE(Feed(MsgI(1, 2)));
  EXPECT_EQ(fHandler.fLog, (CallLog{"i 00000002 1"}));
}

TEST_F(MixerMsgParser, UnknownTokenFailsResetsAndDropsTheRest) {
  for (uint8_t token : {uint8_t(0x7A), uint8_t(0x01), uint8_t('A'), uint8_t(0xFF)}) {
    SCOPED_TRACE(int(token));
    fHandler.fLog.clear();
    const Bytes stream = Cat({MsgI(1, 0x10), {token}, MsgI(2, 0x20)});
    GuardedBytes input(stream);
    EXPECT_FALSE(fParser.Parse(input.Data(), input.Size()));
    EXPECT_EQ(fParser.State(), 0u);
    // The message before the bad byte went through; the one after did not.
    EXPECT_EQ(fHandler.fLog, (CallLog{"i 00000010 1"}));
  }
  // A bad byte in the middle of a half-read message is data, not a token.
  fHandler.fLog.clear();
  ASSERT_TRUE(Feed({'i', 0x7A, 1, 0, 0, 0}));
  EXPECT_EQ(fHandler.fLog, (CallLog{"i 00000001 122"}));
}

// The longest messages the count byte allows arrive whole: 255 bytes of
// "I", 255 characters of "d" and 255 floats of "F" (1026 bytes, four
// times what a 65-float buffer could hold).
TEST_F(MixerMsgParser, LongestRunsAreDeliveredWhole) {
  Bytes bytes(255);
  std::vector<float> floats(255);
  std::string text(255, 'x');
  for (int i = 0; i < 255; ++i) {
    bytes[i] = uint8_t(i);
    floats[i] = float(i) + 0.5f;
  }
  text.back() = 'y';
  struct Catcher : LogHandler {
    void HandleBytes(uint32_t, uint8_t count, const uint8_t* b) override { fBytes.assign(b, b + count); }
    void HandleFloats(uint32_t, uint8_t count, const float* f) override { fFloats.assign(f, f + count); }
    void HandleText(const char* t) override { fText = t; }
    Bytes fBytes;
    std::vector<float> fFloats;
    std::string fText;
  } catcher;
  QuorlaParamMsgParser parser(&catcher);
  const Bytes stream = Cat({MsgRunI(0x01000000, bytes), MsgRunF(0x02000000, floats), MsgD(text)});
  EXPECT_EQ(stream.size(), 6u + 255 + 6 + 1020 + 2 + 255);
  GuardedBytes input(stream);
  ASSERT_TRUE(parser.Parse(input.Data(), input.Size()));
  EXPECT_EQ(catcher.fBytes, bytes);
  EXPECT_EQ(catcher.fFloats, floats);
  EXPECT_EQ(catcher.fText, text);
}

// Random streams (seeded) in random pieces, each piece ending where an
// unreadable page begins: the parser never reads past a piece, every run it
// delivers has at most 255 elements and every text at most 255 characters.
TEST_F(MixerMsgParser, RandomStreamsStayInsideTheirBuffers) {
  struct Bounds : QuorlaParamHandler {
    void BeginBatch() override {}
    void BeginBatchB() override {}
    void EndBatch() override {}
    void All() override {}
    void HandleByte(uint32_t, uint8_t) override { ++fCalls; }
    void HandleBytes(uint32_t, uint8_t count, const uint8_t* b) override {
      ++fCalls;
      for (uint32_t i = 0; i < count; ++i) fSum += b[i];
    }
    void HandleFloat(uint32_t, float) override { ++fCalls; }
    void HandleFloats(uint32_t, uint8_t count, const float* f) override {
      ++fCalls;
      for (uint32_t i = 0; i < count; ++i) fSum += f[i] == f[i];
    }
    void HandleText(const char* t) override {
      ++fCalls;
      EXPECT_LE(std::strlen(t), 255u);
    }
    void HandleHash(uint32_t, uint8_t) override { ++fCalls; }
    uint64_t fCalls = 0;
    uint64_t fSum = 0;
  } bounds;
  QuorlaParamMsgParser parser(&bounds);
  std::mt19937 random(20261216);
  // Mostly tokens and run headers with large counts, so that long runs and
  // errors both occur.
  const uint8_t favourites[] = {'i', 'f', 'I', 'F', 'd', '#', 0, 'a', 0xFF, 0xFE};
  int failures = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes piece(random() % 700);
    for (uint8_t& b : piece)
      b = random() % 3 == 0 ? favourites[random() % sizeof favourites] : uint8_t(random());
    GuardedBytes input(piece);
    if (!parser.Parse(input.Data(), input.Size())) {
      ++failures;
      EXPECT_EQ(parser.State(), 0u);
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(bounds.fCalls, 100u);
}

TEST_F(MixerMsgParser, WithoutHandlerMessagesAreConsumed) {
  QuorlaParamMsgParser parser(nullptr);
  const Bytes stream = Cat({{'a', 'b'}, MsgI(1, 2), MsgRunF(3, {1, 2}), MsgD("x"), MsgHash(1, 1)});
  EXPECT_TRUE(parser.Parse(stream.data(), uint32_t(stream.size())));
  EXPECT_EQ(parser.State(), 0u);
  EXPECT_FALSE(parser.Parse(nullptr, 3));
  EXPECT_TRUE(parser.Parse(nullptr, 0));
}
