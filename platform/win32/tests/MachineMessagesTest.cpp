// The machine's messages: every kind survives its encoding, the header alone
// decides the length, and the decoder refuses what no row allows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win32/machine_messages.h"

namespace m = platform::machine;

namespace {

std::vector<m::Message> Samples() {
  m::Control control;
  control.handle = 0x24;
  control.code = 0x222003;
  control.in = 0x7ffd12345678;
  control.inSize = 16;
  control.out = 0xffffffffffffffffull;
  control.outSize = 4;
  control.tail = std::string("\x00\x01\x02\xff", 4);
  m::Attach attach;
  attach.version = m::kProtocolVersion;
  attach.role = 1;
  attach.tail = "quorla-fx";
  m::Open open;
  open.access = 0xC0000000u;
  open.tail = std::string("Z\0F\0", 4);
  m::ControlReply reply;
  reply.result = 1;
  reply.error = 0;
  reply.returned = 3;
  reply.status = 0x80000005u;
  reply.tail = "abc";
  m::StatusReply status;
  status.tail = "programs 0\n";
  return {attach, m::AttachReply{7, 4242, {}}, open, m::OpenReply{0, 8, {}}, control, reply, m::Close{12, {}},
          m::CloseReply{1, 0, {}}, m::Status{}, status, m::Stop{}, m::StopReply{},
          // The machine-wide mailslots, registered messages and windows.
          m::RegisterMessage{std::string("Z\0a\0", 4)}, m::RegisterMessageReply{0, 0xC001, {}},
          m::OpenMailslot{1, 8, 0xffffffffu, std::string("\\\0.\0", 4)}, m::OpenMailslotReply{0, 0x30, {}},
          m::MailslotWrite{0x30, std::string("\x02\0\0\0\x01\0\0\0", 8)}, m::MailslotWriteReply{1, 0, 8, {}},
          m::MailslotRead{0x30, 8, {}}, m::MailslotReadReply{1, 0, "message!"}, m::MailslotInfo{0x30, 1, 250, {}},
          m::MailslotInfoReply{1, 0, 8, 0xffffffffu, 0, 250, {}}, m::WindowBase{}, m::WindowBaseReply{0x2000000, {}},
          m::PostWindow{0xffff, 0xC000, 7, 4242, 0, {}}, m::PostWindowReply{1, 0, {}},
          m::WindowMessage{0x2010010, 0x401, 20, 0x3010020, 9, 1, {}}, m::WindowAnswer{9, 63, 1, {}},
          m::WindowAnswerReply{}};
}

TEST(MachineMessages, EveryKindSurvivesItsEncodingWordForWord) {
  for (const m::Message& sample : Samples()) {
    SCOPED_TRACE(m::NameOf(sample));
    const std::string bytes = m::Encode(sample);
    const m::KindInfo* row = m::FindKind(static_cast<uint32_t>(m::KindOf(sample)));
    ASSERT_NE(row, nullptr);
    m::Message decoded;
    size_t used = 0;
    ASSERT_EQ(m::Decode(bytes, &decoded, &used), m::DecodeResult::kComplete);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(m::KindOf(decoded), m::KindOf(sample));
    // Decoding and encoding again gives the same bytes: every word and the
    // tail came through.
    EXPECT_EQ(m::Encode(decoded), bytes);
    EXPECT_GE(bytes.size(), m::kHeaderSize + row->words * 8);
  }
  const auto control = std::get<m::Control>(Samples()[4]);
  m::Message decoded;
  size_t used = 0;
  ASSERT_EQ(m::Decode(m::Encode(control), &decoded, &used), m::DecodeResult::kComplete);
  const auto& back = std::get<m::Control>(decoded);
  EXPECT_EQ(back.in, 0x7ffd12345678u);
  EXPECT_EQ(back.out, 0xffffffffffffffffull);
  EXPECT_EQ(back.code, 0x222003u);
  EXPECT_EQ(back.tail, control.tail);
}

TEST(MachineMessages, EveryShorterPrefixNeedsMoreAndTwoMessagesDecodeOneByOne) {
  for (const m::Message& sample : Samples()) {
    const std::string bytes = m::Encode(sample);
    for (size_t n = 0; n < bytes.size(); ++n) {
      m::Message decoded;
      size_t used = 0;
      EXPECT_EQ(m::Decode(std::string_view(bytes).substr(0, n), &decoded, &used), m::DecodeResult::kNeedMore)
          << m::NameOf(sample) << " cut to " << n;
    }
  }
  const std::string two = m::Encode(m::Close{5, {}}) + m::Encode(m::Status{});
  m::Message first, second;
  size_t used = 0, usedSecond = 0;
  ASSERT_EQ(m::Decode(two, &first, &used), m::DecodeResult::kComplete);
  EXPECT_EQ(std::get<m::Close>(first).handle, 5u);
  ASSERT_EQ(m::Decode(std::string_view(two).substr(used), &second, &usedSecond), m::DecodeResult::kComplete);
  EXPECT_EQ(m::KindOf(second), m::Kind::kStatus);
  EXPECT_EQ(used + usedSecond, two.size());
}

std::string Header(uint32_t kind, uint32_t tail) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(kind >> (8 * i));
  for (int i = 0; i < 4; ++i) out += static_cast<char>(tail >> (8 * i));
  return out;
}

TEST(MachineMessages, HeadersNoRowAllowsAreMalformed) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"kind 0", Header(0, 0)},
      {"an unknown kind", Header(99, 0)},
      {"an unknown kind, header cut short", Header(0x7fffffff, 0).substr(0, 5)},
      {"a tail on a kind that takes none", Header(static_cast<uint32_t>(m::Kind::kClose), 1)},
      {"a name longer than an open takes", Header(static_cast<uint32_t>(m::Kind::kOpen), 1025)},
      {"a transfer over the limit", Header(static_cast<uint32_t>(m::Kind::kControl), m::kMaxTransfer + 1)},
      {"a tail length of 4 GB", Header(static_cast<uint32_t>(m::Kind::kStatusReply), 0xffffffffu)},
      {"a mailslot message over the limit",
       Header(static_cast<uint32_t>(m::Kind::kMailslotWrite), m::kMaxMailslotMessage + 1)},
      {"a tail on a window post", Header(static_cast<uint32_t>(m::Kind::kPostWindow), 1)},
  };
  for (const Case& c : cases) {
    m::Message decoded;
    size_t used = 0;
    EXPECT_EQ(m::Decode(c.bytes, &decoded, &used), m::DecodeResult::kMalformed) << c.what;
  }
  // At the limit itself the header is fine.
  size_t body = 0;
  EXPECT_NE(m::CheckHeader(Header(static_cast<uint32_t>(m::Kind::kOpen), 1024), &body), nullptr);
  EXPECT_EQ(body, 2 * 8 + 1024u);
}

TEST(MachineMessages, TheEncoderCutsATailToItsKindsLimit) {
  m::Open open;
  open.tail.assign(5000, 'x');
  const std::string bytes = m::Encode(open);
  EXPECT_EQ(bytes.size(), m::kHeaderSize + 2 * 8 + 1024);
  m::Message decoded;
  size_t used = 0;
  EXPECT_EQ(m::Decode(bytes, &decoded, &used), m::DecodeResult::kComplete);
  EXPECT_TRUE(m::Encode(m::Message{}).empty());
}

TEST(MachineMessages, ASocketCarriesMessagesAndReportsAPeerThatLeftMidMessage) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  m::ControlReply reply{1, 0, 3, 0, "out"};
  ASSERT_TRUE(m::Send(pair[0], reply));
  m::Message got;
  ASSERT_EQ(m::Receive(pair[1], &got), m::ReceiveResult::kMessage);
  EXPECT_EQ(std::get<m::ControlReply>(got).tail, "out");
  // A header the table refuses, then half a message and the peer gone.
  const std::string bad = Header(77, 0);
  ASSERT_EQ(write(pair[0], bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
  EXPECT_EQ(m::Receive(pair[1], &got), m::ReceiveResult::kMalformed);
  const std::string half = m::Encode(reply).substr(0, 12);
  ASSERT_EQ(write(pair[0], half.data(), half.size()), static_cast<ssize_t>(half.size()));
  close(pair[0]);
  EXPECT_EQ(m::Receive(pair[1], &got), m::ReceiveResult::kClosed);
  // Writing to a peer that is gone answers false instead of ending the program.
  EXPECT_FALSE(m::Send(pair[1], reply));
  close(pair[1]);
}

}  // namespace
