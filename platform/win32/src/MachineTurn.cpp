#include "platform/win32/machine_turn.h"

#include <linux/futex.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

namespace platform::machine {
namespace {

// How often a sleeping wait asks whether the other side is still there.
constexpr long kLivenessCheckNs = 20'000'000;

uint32_t* Word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

void Wake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, Word(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Whether the socket says its peer ended (it hung up, or an error), also
// when the peer left bytes unread behind it: a peer that died after
// writing what it never counted in the page is gone all the same.
bool PeerEnded(int fd) {
  pollfd state{fd, POLLRDHUP, 0};
  const int ready = poll(&state, 1, 0);
  if (ready < 0) return errno != EINTR;
  return ready > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int NewSealedMemoryFile(const char* name, size_t length) {
  const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(length)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool IsSealedMemoryFile(int file, size_t length) {
  if (file < 0) return false;
  // Not a memory file (a disk file, a pipe) answers no seals at all.
  const int seals = fcntl(file, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return false;
  struct stat info {};
  return fstat(file, &info) == 0 && info.st_size >= 0 && static_cast<size_t>(info.st_size) >= length;
}

TurnPage* NewTurnPage(int* file) {
  *file = -1;
  const int fd = NewSealedMemoryFile("zarn-turns", kTurnPageBytes);
  if (fd < 0) return nullptr;
  void* at = mmap(nullptr, kTurnPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  *file = fd;
  return new (at) TurnPage{};
}

TurnPage* MapTurnPage(int file) {
  struct stat info {};
  if (!IsSealedMemoryFile(file, kTurnPageBytes) || fstat(file, &info) != 0 ||
      static_cast<size_t>(info.st_size) != kTurnPageBytes)
    return nullptr;
  void* at = mmap(nullptr, kTurnPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  return at == MAP_FAILED ? nullptr : static_cast<TurnPage*>(at);
}

void UnmapTurnPage(TurnPage* page) {
  if (page) munmap(page, kTurnPageBytes);
}

bool PutTurn(TurnSlot& slot, int fd, const Message& message, int passFd) {
  // Straight into the slot when it fits (the reader has taken the last
  // message before it asks for the next).
  const size_t length = passFd < 0 ? EncodeTo(message, slot.bytes, kTurnMessageLimit) : 0;
  if (length && length <= kTurnMessageLimit) {
    slot.length.store(static_cast<uint32_t>(length), std::memory_order_relaxed);
  } else {
    slot.length.store(0, std::memory_order_relaxed);
    if (!Send(fd, message, passFd)) return false;
  }
  // The count moves after the message stands; the reader's sleep is seen
  // after the move (both in one order: no wake-up is lost).
  slot.count.fetch_add(1, std::memory_order_seq_cst);
  if (slot.sleeping.load(std::memory_order_seq_cst)) Wake(slot.count);
  return true;
}

TurnResult TakeTurn(TurnPage& page, TurnSlot& slot, uint32_t* seen, int fd, int lookoutUs, Message* message,
                    int* passedFd) {
  if (passedFd) *passedFd = -1;
  const uint32_t was = *seen;
  auto moved = [&] { return slot.count.load(std::memory_order_acquire) != was; };
  if (!moved()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(lookoutUs);
    for (int i = 0; !moved(); ++i) {
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
      Relax();
    }
  }
  while (!moved()) {
    if (page.closed.load(std::memory_order_acquire) || PeerEnded(fd)) return TurnResult::kClosed;
    slot.sleeping.store(1, std::memory_order_seq_cst);
    if (slot.count.load(std::memory_order_seq_cst) == was && !page.closed.load(std::memory_order_seq_cst)) {
      timespec timeout{0, kLivenessCheckNs};
      syscall(SYS_futex, Word(slot.count), FUTEX_WAIT, was, &timeout, nullptr, 0);
    }
    slot.sleeping.store(0, std::memory_order_relaxed);
  }
  *seen = was + 1;
  if (page.closed.load(std::memory_order_acquire)) return TurnResult::kClosed;
  const uint32_t length = slot.length.load(std::memory_order_acquire);
  if (length == 0) {
    switch (Receive(fd, message, passedFd)) {
      case ReceiveResult::kMessage: return TurnResult::kMessage;
      case ReceiveResult::kClosed: return TurnResult::kClosed;
      case ReceiveResult::kMalformed: return TurnResult::kMalformed;
    }
  }
  if (length > kTurnMessageLimit) return TurnResult::kMalformed;
  // The peer may write the page meanwhile: decode a copy.
  char bytes[kTurnMessageLimit];
  std::memcpy(bytes, slot.bytes, length);
  size_t used = 0;
  if (Decode(std::string_view(bytes, length), message, &used) != DecodeResult::kComplete || used != length)
    return TurnResult::kMalformed;
  return TurnResult::kMessage;
}

void CloseTurns(TurnPage& page) {
  page.closed.store(1, std::memory_order_seq_cst);
  page.requests.count.fetch_add(1, std::memory_order_seq_cst);
  page.answers.count.fetch_add(1, std::memory_order_seq_cst);
  Wake(page.requests.count);
  Wake(page.answers.count);
}

}  // namespace platform::machine
