// The encoder and decoder of the machine's messages, made from the one
// table of machine_messages.h, and the stream framing over its socket.
#include "platform/win32/machine_messages.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/win32/machine_root.h"

namespace platform::machine {
namespace {

#define ZARN_MACHINE_WORD_COUNT(name) +1
#define ZARN_MACHINE_ROW(Name, number, tailLimit, words) {Kind::k##Name, #Name, 0 words, tailLimit},
constexpr KindInfo kKinds[] = {ZARN_MACHINE_MESSAGES(ZARN_MACHINE_ROW, ZARN_MACHINE_WORD_COUNT)};
#undef ZARN_MACHINE_ROW
#undef ZARN_MACHINE_WORD_COUNT

// Where an encoding goes: a string, or a buffer of fixed room that takes
// the bytes only while they fit.
struct StringOut {
  std::string& to;
  void Append(const char* bytes, size_t n) { to.append(bytes, n); }
};
struct BufferOut {
  char* to;
  size_t room;
  size_t size = 0;
  void Append(const char* bytes, size_t n) {
    if (size <= room && n <= room - size) std::memcpy(to + size, bytes, n);
    size += n;
  }
};

// Little-endian, appended whole.
template <class Out>
void PutU32(Out& out, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.Append(bytes, 4);
}

template <class Out>
void PutWord(Out& out, uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.Append(bytes, 8);
}

uint64_t GetLittle(std::string_view bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

#define ZARN_MACHINE_PUT(name) PutWord(out, m.name);
#define ZARN_MACHINE_ENCODE(Name, number, tailLimit, words) \
  template <class Out>                                      \
  void EncodeWords(Out& out, const Name& m) {               \
    (void)out;                                              \
    (void)m;                                                \
    words                                                   \
  }
ZARN_MACHINE_MESSAGES(ZARN_MACHINE_ENCODE, ZARN_MACHINE_PUT)
#undef ZARN_MACHINE_ENCODE
#undef ZARN_MACHINE_PUT

#define ZARN_MACHINE_GET(name) \
  m.name = GetLittle(body, at, 8); \
  at += 8;
#define ZARN_MACHINE_DECODE(Name, number, tailLimit, words)        \
  size_t DecodeWords(std::string_view body, Name& m) {             \
    size_t at = 0;                                                 \
    (void)body;                                                    \
    (void)m;                                                       \
    words return at;                                               \
  }
ZARN_MACHINE_MESSAGES(ZARN_MACHINE_DECODE, ZARN_MACHINE_GET)
#undef ZARN_MACHINE_DECODE
#undef ZARN_MACHINE_GET

// A message of the row's kind decoded from its body (words, then tail).
Message DecodeBody(Kind kind, std::string_view body) {
  switch (kind) {
#define ZARN_MACHINE_CASE(Name, number, tailLimit, words) \
  case Kind::k##Name: {                                  \
    Name m;                                              \
    const size_t at = DecodeWords(body, m);              \
    m.tail.assign(body.substr(at));                      \
    return m;                                            \
  }
#define ZARN_MACHINE_NONE(name)
    ZARN_MACHINE_MESSAGES(ZARN_MACHINE_CASE, ZARN_MACHINE_NONE)
#undef ZARN_MACHINE_CASE
#undef ZARN_MACHINE_NONE
  }
  return std::monostate{};
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// false when the peer closed (or failed) before `size` bytes came.
bool ReadAll(int fd, char* data, size_t size) {
  while (size) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const KindInfo* FindKind(uint32_t number) {
  for (const KindInfo& row : kKinds)
    if (static_cast<uint32_t>(row.kind) == number) return &row;
  return nullptr;
}

Kind KindOf(const Message& message) {
  return std::visit(
      [](const auto& m) -> Kind {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
          return Kind{0};
        else
          return std::decay_t<decltype(m)>::kKind;
      },
      message);
}

const char* NameOf(const Message& message) {
  const KindInfo* row = FindKind(static_cast<uint32_t>(KindOf(message)));
  return row ? row->name : "none";
}

namespace {

template <class Out>
void EncodeOut(const Message& message, Out& out) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (!std::is_same_v<T, std::monostate>) {
          const size_t tail = m.tail.size() < T::kTailLimit ? m.tail.size() : T::kTailLimit;
          PutU32(out, static_cast<uint32_t>(T::kKind));
          PutU32(out, static_cast<uint32_t>(tail));
          EncodeWords(out, m);
          out.Append(m.tail.data(), tail);
        }
      },
      message);
}

}  // namespace

std::string Encode(const Message& message) {
  std::string bytes;
  // Room for any kind's words (six at most) and the tail.
  std::visit([&](const auto& m) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) bytes.reserve(kHeaderSize + 64 + m.tail.size());
  }, message);
  StringOut out{bytes};
  EncodeOut(message, out);
  return bytes;
}

size_t EncodeTo(const Message& message, char* to, size_t room) {
  BufferOut out{to, room};
  EncodeOut(message, out);
  return out.size;
}

const KindInfo* CheckHeader(std::string_view header, size_t* bodyLength) {
  if (header.size() < kHeaderSize) return nullptr;
  const KindInfo* row = FindKind(static_cast<uint32_t>(GetLittle(header, 0, 4)));
  const uint64_t tail = GetLittle(header, 4, 4);
  if (!row || tail > row->tailLimit) return nullptr;
  *bodyLength = row->words * 8 + static_cast<size_t>(tail);
  return row;
}

DecodeResult Decode(std::string_view bytes, Message* message, size_t* used) {
  if (bytes.size() < kHeaderSize) {
    // Even a partial header can already name a kind no row has.
    if (bytes.size() >= 4 && !FindKind(static_cast<uint32_t>(GetLittle(bytes, 0, 4)))) return DecodeResult::kMalformed;
    return DecodeResult::kNeedMore;
  }
  size_t body = 0;
  const KindInfo* row = CheckHeader(bytes, &body);
  if (!row) return DecodeResult::kMalformed;
  if (bytes.size() - kHeaderSize < body) return DecodeResult::kNeedMore;
  *message = DecodeBody(row->kind, bytes.substr(kHeaderSize, body));
  *used = kHeaderSize + body;
  return DecodeResult::kComplete;
}

std::string SocketPath() { return MachineRoot() + "/machine.sock"; }

bool Send(int fd, const Message& message, int passFd) {
  const std::string bytes = Encode(message);
  if (bytes.empty()) return false;
  if (passFd < 0) return WriteAll(fd, bytes.data(), bytes.size());
  // The descriptor rides on the first byte; the rest follows as usual.
  iovec part{const_cast<char*>(bytes.data()), 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* slot = CMSG_FIRSTHDR(&header);
  slot->cmsg_level = SOL_SOCKET;
  slot->cmsg_type = SCM_RIGHTS;
  slot->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(slot), &passFd, sizeof(int));
  ssize_t n;
  do {
    n = sendmsg(fd, &header, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == 1 && WriteAll(fd, bytes.data() + 1, bytes.size() - 1);
}

namespace {

// The header, with any descriptor that came with its first byte.
bool ReadHeader(int fd, char* header, int* passedFd) {
  iovec part{header, kHeaderSize};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (cmsghdr* slot = CMSG_FIRSTHDR(&message); slot; slot = CMSG_NXTHDR(&message, slot)) {
    if (slot->cmsg_level != SOL_SOCKET || slot->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (slot->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(slot) + i * sizeof(int), sizeof(int));
      // One descriptor per message is kept; any other is closed.
      if (passedFd && *passedFd < 0)
        *passedFd = passed;
      else
        close(passed);
    }
  }
  return ReadAll(fd, header + n, kHeaderSize - static_cast<size_t>(n));
}

}  // namespace

ReceiveResult Receive(int fd, Message* message, int* passedFd) {
  if (passedFd) *passedFd = -1;
  char header[kHeaderSize];
  if (!ReadHeader(fd, header, passedFd)) {
    if (passedFd && *passedFd >= 0) close(*passedFd);
    if (passedFd) *passedFd = -1;
    return ReceiveResult::kClosed;
  }
  auto dropPassed = [&] {
    if (passedFd && *passedFd >= 0) close(*passedFd);
    if (passedFd) *passedFd = -1;
  };
  size_t body = 0;
  const KindInfo* row = CheckHeader(std::string_view(header, sizeof header), &body);
  if (!row) {
    dropPassed();
    return ReceiveResult::kMalformed;
  }
  std::string bytes(body, '\0');
  if (body && !ReadAll(fd, bytes.data(), body)) {
    dropPassed();
    return ReceiveResult::kClosed;
  }
  *message = DecodeBody(row->kind, bytes);
  return ReceiveResult::kMessage;
}

ReceiveResult ReceiveTurn(int fd, Message* message, int* passedFd) {
  if (passedFd) *passedFd = -1;
  constexpr size_t kFirstRead = 4096;
  std::string bytes(kFirstRead, '\0');
  iovec part{bytes.data(), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return ReceiveResult::kClosed;
  for (cmsghdr* slot = CMSG_FIRSTHDR(&header); slot; slot = CMSG_NXTHDR(&header, slot)) {
    if (slot->cmsg_level != SOL_SOCKET || slot->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (slot->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(slot) + i * sizeof(int), sizeof(int));
      if (passedFd && *passedFd < 0)
        *passedFd = passed;
      else
        close(passed);
    }
  }
  auto fail = [&](ReceiveResult result) {
    if (passedFd && *passedFd >= 0) close(*passedFd);
    if (passedFd) *passedFd = -1;
    return result;
  };
  size_t got = static_cast<size_t>(n);
  if (got < kHeaderSize && !ReadAll(fd, bytes.data() + got, kHeaderSize - got)) return fail(ReceiveResult::kClosed);
  if (got < kHeaderSize) got = kHeaderSize;
  size_t body = 0;
  const KindInfo* row = CheckHeader(std::string_view(bytes.data(), kHeaderSize), &body);
  if (!row) return fail(ReceiveResult::kMalformed);
  const size_t total = kHeaderSize + body;
  if (got > total) return fail(ReceiveResult::kMalformed);
  bytes.resize(std::max(total, kFirstRead));
  if (got < total && !ReadAll(fd, bytes.data() + got, total - got)) return fail(ReceiveResult::kClosed);
  *message = DecodeBody(row->kind, std::string_view(bytes.data() + kHeaderSize, body));
  return ReceiveResult::kMessage;
}

void LookForTurn(int fd, int microseconds) {
  // Real time, not the machine clock's: the bound is on processor time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  char byte;
  do {
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return;  // a message, or the end: the read says which
  } while (std::chrono::steady_clock::now() < until);
}

}  // namespace platform::machine
