// The turn page between a program's thread and the machine: messages in
// the page and on the socket in their order, no wake-up lost when either
// side sleeps, the other side's end or a closed page ending a wait, and a
// page whose length lies refused.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <variant>

#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_turn.h"

namespace {

namespace m = platform::machine;

struct Pair {
  int program = -1, machine = -1;
  m::TurnPage* page = nullptr;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    program = fds[0];
    machine = fds[1];
    int file = -1;
    page = m::NewTurnPage(&file);
    if (file >= 0) close(file);
  }
  ~Pair() {
    if (program >= 0) close(program);
    if (machine >= 0) close(machine);
    m::UnmapTurnPage(page);
  }
};

m::Control Request(uint64_t n, size_t tail) {
  m::Control c;
  c.handle = n;
  c.code = 0x222003;
  c.tail.assign(tail, static_cast<char>('a' + n % 26));
  return c;
}

TEST(MachineTurnTest, SmallAndLargeMessagesArriveInTheirOrderWithEverySideSleepingOrLooking) {
  // A lookout of 0 makes every wait sleep: a lost wake-up hangs the test.
  for (int lookout : {0, 30}) {
    Pair pair;
    ASSERT_NE(pair.page, nullptr);
    constexpr uint64_t kTurns = 20000;
    std::thread machine([&] {
      uint32_t seen = 0;
      for (uint64_t i = 0; i < kTurns; ++i) {
        m::Message message;
        ASSERT_EQ(m::TakeTurn(*pair.page, pair.page->requests, &seen, pair.machine, lookout, &message),
                  m::TurnResult::kMessage);
        const auto& c = std::get<m::Control>(message);
        ASSERT_EQ(c.handle, i);
        ASSERT_EQ(c.tail, Request(i, c.tail.size()).tail);
        m::ControlReply reply;
        reply.result = i * 3;
        ASSERT_TRUE(m::PutTurn(pair.page->answers, pair.machine, reply));
      }
    });
    uint32_t seen = 0;
    for (uint64_t i = 0; i < kTurns; ++i) {
      // Every hundredth request is too large for the page and goes on the
      // socket.
      const size_t tail = i % 100 == 7 ? m::kTurnMessageLimit + 1 : i % 50;
      ASSERT_TRUE(m::PutTurn(pair.page->requests, pair.program, Request(i, tail)));
      m::Message answer;
      ASSERT_EQ(m::TakeTurn(*pair.page, pair.page->answers, &seen, pair.program, lookout, &answer),
                m::TurnResult::kMessage);
      ASSERT_EQ(std::get<m::ControlReply>(answer).result, i * 3);
    }
    machine.join();
  }
}

TEST(MachineTurnTest, AWaiterInAnotherProcessEndsWhenItsPeerIsKilledOrThePageIsClosed) {
  for (bool kill : {true, false}) {
    Pair pair;
    ASSERT_NE(pair.page, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The machine's side: it takes one request and then never answers.
      close(pair.program);
      uint32_t seen = 0;
      m::Message message;
      m::TakeTurn(*pair.page, pair.page->requests, &seen, pair.machine, 0, &message);
      if (!kill) {
        m::CloseTurns(*pair.page);
        pause();
      }
      pause();
      _exit(0);
    }
    close(pair.machine);
    pair.machine = -1;
    ASSERT_TRUE(m::PutTurn(pair.page->requests, pair.program, Request(1, 4)));
    // Killed before or after it took the request: the wait ends on the
    // socket's end either way.
    if (kill) ::kill(child, SIGKILL);
    uint32_t seen = 0;
    m::Message answer;
    EXPECT_EQ(m::TakeTurn(*pair.page, pair.page->answers, &seen, pair.program, 0, &answer), m::TurnResult::kClosed)
        << (kill ? "killed" : "closed");
    if (!kill) ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

TEST(MachineTurnTest, APageWhoseLengthOrBytesLieIsRefused) {
  Pair pair;
  ASSERT_NE(pair.page, nullptr);
  uint32_t seen = 0;
  m::Message message;
  // A length beyond the page.
  pair.page->requests.length.store(m::kTurnMessageLimit + 1);
  pair.page->requests.count.fetch_add(1);
  EXPECT_EQ(m::TakeTurn(*pair.page, pair.page->requests, &seen, pair.machine, 0, &message),
            m::TurnResult::kMalformed);
  // A header of no kind.
  const uint32_t header[2] = {9999, 0};
  std::memcpy(pair.page->requests.bytes, header, sizeof header);
  pair.page->requests.length.store(sizeof header);
  pair.page->requests.count.fetch_add(1);
  EXPECT_EQ(m::TakeTurn(*pair.page, pair.page->requests, &seen, pair.machine, 0, &message),
            m::TurnResult::kMalformed);
  // A whole message followed by stray bytes.
  const std::string bytes = m::Encode(m::Close{7, {}}) + "x";
  std::memcpy(pair.page->requests.bytes, bytes.data(), bytes.size());
  pair.page->requests.length.store(static_cast<uint32_t>(bytes.size()));
  pair.page->requests.count.fetch_add(1);
  EXPECT_EQ(m::TakeTurn(*pair.page, pair.page->requests, &seen, pair.machine, 0, &message),
            m::TurnResult::kMalformed);
  // A page file of another size is no page.
  const int other = memfd_create("other", MFD_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ftruncate(other, 4096), 0);
  EXPECT_EQ(m::MapTurnPage(other), nullptr);
  close(other);
}

}  // namespace
