// Whole conversations with the served machine, as any process of its user
// may hold them: the input is a script of steps (connect, attach in any
// role with any turn page, open, device requests with the program's
// addresses, the machine's questions answered with sealed, unsealed or
// short memory files or not at all, closes, any message of the table with
// any words, raw bytes, files cut, connections dropped, the program's end
// at any step), played by a program of its own (a child process) against
// a machine that serves the echo driver in this process.
//
// Property: whatever the program said, once it is gone the machine has let
// go of everything it held (no handle, no locked page, no pool beyond what
// the driver keeps until told), lists no such program, and still serves
// another program: its open, a buffered request that answers its bytes
// reversed, and its close.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzSupport.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/MachineServer.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/tests/EchoDriver.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_turn.h"

namespace {

namespace m = platform::machine;

constexpr size_t kPage = 4096;

// The input, read a byte or a run at a time; 0 once it is spent.
struct Reader {
  const uint8_t* at;
  size_t left;
  bool Empty() const { return left == 0; }
  uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *at++;
  }
  uint64_t Word(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    return value;
  }
  std::string Run(size_t most) {
    const size_t length = std::min<size_t>(Byte() % (most + 1), left);
    std::string run(reinterpret_cast<const char*>(at), length);
    at += length;
    left -= length;
    return run;
  }
};

int Connect() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = m::SocketPath();
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

std::string Utf16(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    out += *c;
    out += '\0';
  }
  return out;
}

// The machine serving the echo driver, made once; this process holds a
// program's life on it and asks through a connection of its own.
struct World {
  fuzz::FreshMachineRoot root;
  std::unique_ptr<platform::wdm::Machine> machine;
  std::unique_ptr<platform::wdm::MachineServer> server;
  int life = -1;
  int asker = -1;
  size_t handles = 0;
  size_t pool = 0;

  World() {
    signal(SIGPIPE, SIG_IGN);
    echo::Reset();
    machine = std::make_unique<platform::wdm::Machine>();
    machine->RegisterDriver(u"ZarnEcho", echo::DriverEntry);
    if (machine->LoadDriver(u"ZarnEcho") != STATUS_SUCCESS) std::abort();
    server = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    if (!server->Start(&error)) std::abort();
    life = Connect();
    asker = Connect();
    m::Message reply;
    int clock = -1;
    if (life < 0 || asker < 0 || !m::Send(life, m::Attach{m::kProtocolVersion, 0, "keeper"}) ||
        m::Receive(life, &reply, &clock) != m::ReceiveResult::kMessage ||
        !m::Send(asker, m::Attach{m::kProtocolVersion, 2, {}}) || m::Receive(asker, &reply) != m::ReceiveResult::kMessage)
      std::abort();
    if (clock >= 0) close(clock);
    // What the machine tells this program's life is read and dropped.
    std::thread([fd = life] {
      for (;;) {
        m::Message message;
        if (m::Receive(fd, &message) != m::ReceiveResult::kMessage) return;
      }
    }).detach();
    handles = platform::OpenHandleCount();
    pool = PoolBytes();
  }
  static size_t PoolBytes() {
    size_t total = 0;
    for (const auto& usage : platform::wdm::Pool::Usage()) total += usage.bytes;
    return total;
  }
  template <typename Reply>
  bool Ask(const m::Message& request, Reply* reply) {
    m::Message answer;
    if (!m::Send(asker, request) || m::Receive(asker, &answer) != m::ReceiveResult::kMessage ||
        !std::holds_alternative<Reply>(answer))
      return false;
    *reply = std::get<Reply>(answer);
    return true;
  }
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

// The program's side, in the child: its connections, its turn pages and
// the memory files it handed over or was handed.
struct Conversation {
  struct Connection {
    int fd = -1;
    m::TurnPage* page = nullptr;
    uint32_t seen = 0;
    bool replied = false;
  };
  Connection connections[4];
  std::vector<int> files;
  std::vector<uint64_t> handles{1, 4};
  char* memory = nullptr;  // the program's own pages for its requests
  uint8_t sharePolicy = 0;

  int NewFile(uint8_t kind, size_t length) {
    switch (kind % 4) {
      case 0: return m::NewSealedMemoryFile("fuzz", length);
      case 1: {
        const int fd = memfd_create("fuzz", MFD_CLOEXEC);
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) != 0) ftruncate(fd, 0);
        return fd;
      }
      case 2: return m::NewSealedMemoryFile("fuzz", length > kPage ? length - kPage : 0);
      default: return -1;
    }
  }

  // Answers what the machine asks inside a request and reads what it
  // says, for a moment of real time or until it goes quiet. On a
  // connection with a turn page every word after the attach's answer moves
  // the page's count.
  void Listen(Connection& c) {
    for (int rounds = 0; c.fd >= 0 && rounds < 64; ++rounds) {
      m::Message message;
      int passed = -1;
      if (c.page && c.replied) {
        for (int looks = 0; c.page->answers.count.load() == c.seen; ++looks) {
          if (looks == 5) return;
          poll(nullptr, 0, 1);
        }
        // A count this program moved itself (a second page on the
        // connection, its own words in the page) may have nothing behind it.
        pollfd ready{c.fd, POLLIN, 0};
        if (c.page->answers.length.load() == 0 && !c.page->closed.load() && poll(&ready, 1, 5) <= 0) return;
        if (m::TakeTurn(*c.page, c.page->answers, &c.seen, c.fd, 0, &message, &passed) != m::TurnResult::kMessage) {
          close(c.fd);
          c = Connection{};
          return;
        }
      } else {
        pollfd ready{c.fd, POLLIN, 0};
        if (poll(&ready, 1, 5) <= 0) return;
        if (m::Receive(c.fd, &message, &passed) != m::ReceiveResult::kMessage) {
          close(c.fd);
          c = Connection{};
          return;
        }
        if (m::KindOf(message) == m::Kind::kAttachReply) c.replied = true;
      }
      if (passed >= 0) files.push_back(passed);
      if (m::KindOf(message) == m::Kind::kSharePages) {
        const auto& share = std::get<m::SharePages>(message);
        const size_t length = static_cast<size_t>(std::min<uint64_t>(share.pages, 64)) * kPage;
        const int file = NewFile(sharePolicy, length);
        if (file >= 0) files.push_back(file);
        m::Send(c.fd, m::SharePagesReply{file < 0 ? 1u : 0u, {}}, file);
      } else if (m::KindOf(message) == m::Kind::kMapPages) {
        const auto& map = std::get<m::MapPages>(message);
        const size_t length = static_cast<size_t>(std::min<uint64_t>(map.pages, 64)) * kPage;
        void* at = passed >= 0 && length ? mmap(nullptr, length, PROT_READ, MAP_SHARED, passed, 0) : MAP_FAILED;
        m::Send(c.fd, at == MAP_FAILED ? m::MapPagesReply{1, 0, {}}
                                       : m::MapPagesReply{0, reinterpret_cast<uint64_t>(at), {}});
      } else if (m::KindOf(message) == m::Kind::kOpenReply) {
        handles.push_back(std::get<m::OpenReply>(message).handle);
      } else if (m::KindOf(message) == m::Kind::kWindowMessage && std::get<m::WindowMessage>(message).id) {
        m::Send(c.fd, m::WindowAnswer{std::get<m::WindowMessage>(message).id, 0, 0, {}});
      }
    }
  }

  void Say(Connection& c, const m::Message& message) {
    if (c.fd < 0) return;
    if (c.page) {
      if (!m::PutTurn(c.page->requests, c.fd, message)) return;
    } else if (!m::Send(c.fd, message)) {
      return;
    }
    Listen(c);
  }

  uint64_t Address(Reader& in) {
    switch (in.Byte() % 4) {
      case 0: return 0;
      case 1: return reinterpret_cast<uint64_t>(memory) + (in.Word(2) % (4 * kPage));
      case 2: return reinterpret_cast<uint64_t>(memory) + kPage * (in.Byte() % 4);
      default: return in.Word(8);
    }
  }

  void Play(Reader& in) {
    memory = static_cast<char*>(mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    static const uint32_t kCodes[] = {echo::kIoctlNeitherCopy, echo::kIoctlNeitherUnguarded,
                                      echo::kIoctlBufferedReverse, echo::kIoctlWhoAsks,
                                      echo::kIoctlPendThenComplete, echo::kIoctlOutDirect,
                                      echo::kIoctlShareRing, echo::kIoctlMapRing,
                                      echo::kIoctlStampRings, echo::kIoctlSetUserEvent};
    for (int step = 0; step < 48 && !in.Empty(); ++step) {
      Connection& c = connections[in.Byte() % 4];
      switch (in.Byte() % 12) {
        case 0:  // a new connection
          if (c.fd >= 0) close(c.fd);
          c = Connection{};
          c.fd = Connect();
          break;
        case 1: {  // an attach: a life, a thread's (with a turn page), a question
          const uint64_t role = in.Byte() % 4;
          int file = -1;
          if (role == 1) {
            const uint8_t kind = in.Byte();
            if (kind % 4 == 0) {
              c.page = m::NewTurnPage(&file);
            } else {
              file = NewFile(kind, m::kTurnPageBytes);
            }
          }
          if (c.fd >= 0) m::Send(c.fd, m::Attach{in.Byte() % 8 ? m::kProtocolVersion : in.Word(1), role, in.Run(16)}, file);
          if (file >= 0) files.push_back(file);
          Listen(c);
          break;
        }
        case 2:  // an open
          Say(c, m::Open{in.Word(4), 0, in.Byte() % 4 ? Utf16("ZarnEcho") : in.Run(32)});
          break;
        case 3: {  // a device request
          const uint64_t handle = in.Byte() % 4 ? handles[in.Byte() % handles.size()] : in.Word(8);
          const uint32_t code = in.Byte() % 8 ? kCodes[in.Byte() % std::size(kCodes)] : static_cast<uint32_t>(in.Word(4));
          const uint64_t inAddress = Address(in), outAddress = Address(in);
          const uint64_t inSize = in.Byte() % 3 == 0 ? kPage * (in.Byte() % 3) : in.Word(2) % 96;
          const uint64_t outSize = in.Word(2) % 96;
          std::string tail = in.Byte() % 2 ? std::string(inSize, '\x11') : in.Run(64);
          if (tail.size() > m::kMaxTransfer) tail.resize(m::kMaxTransfer);
          Say(c, m::Control{handle, code, inAddress, inSize, outAddress, outSize, tail});
          break;
        }
        case 4:  // a close
          Say(c, m::Close{in.Byte() % 4 ? handles[in.Byte() % handles.size()] : in.Word(8), {}});
          break;
        case 5: {  // any message of the table with any words
          const m::KindInfo* kind = m::FindKind(in.Byte() % 56);
          if (!kind) break;
          std::string body = in.Run(static_cast<size_t>(kind->words) * 8);
          body.resize(kind->words * 8, '\0');
          const std::string tail = in.Run(std::min<size_t>(kind->tailLimit, 96));
          const uint32_t header[2] = {static_cast<uint32_t>(kind->kind), static_cast<uint32_t>(tail.size())};
          const std::string framed = std::string(reinterpret_cast<const char*>(header), 8) + body + tail;
          m::Message message;
          size_t used = 0;
          if (m::Decode(framed, &message, &used) == m::DecodeResult::kComplete && m::KindOf(message) != m::Kind::kStop) {
            // A wait in the machine is kept short: the program ends soon.
            if (auto* wait = std::get_if<m::WaitEvent>(&message)) wait->ms %= 4;
            Say(c, message);
          }
          break;
        }
        case 6: {  // raw bytes
          const std::string bytes = in.Run(48);
          if (c.fd >= 0) send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
          Listen(c);
          break;
        }
        case 7:  // how the next questions of the machine are answered
          sharePolicy = in.Byte();
          break;
        case 8:  // a file cut (or grown)
          if (!files.empty()) ftruncate(files[in.Byte() % files.size()], in.Byte() % 2 ? 0 : 1 << 20);
          break;
        case 9:  // the connection dropped
          if (c.fd >= 0) close(c.fd);
          c = Connection{};
          break;
        case 10:  // the program's own pages change under the machine
          munmap(memory + kPage * (in.Byte() % 4), kPage);
          break;
        default:  // the program ends here, as if killed
          _exit(0);
      }
    }
    _exit(0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  const pid_t child = fork();
  FUZZ_CHECK(child >= 0);
  if (child == 0) {
    // The machine reads and writes this program's memory for its drivers.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    Reader in{data, size};
    Conversation conversation;
    conversation.Play(in);
  }
  int status = 0;
  pid_t waited = -1;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  FUZZ_CHECK(waited == child);
  FUZZ_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  world.server->WaitUntilGone(child);
  // Every connection of the program is let go of (a request it left inside
  // the machine ends with it), but this program's two.
  while (world.server->Connections() != 2) sched_yield();
  for (const auto& program : world.server->Programs()) FUZZ_CHECK(program.process != child);
  // The rings the driver keeps until told; then nothing of the program is
  // left.
  echo::ReleaseRings();
  FUZZ_CHECK(platform::wdm::LockedUserPages() == 0);
  FUZZ_CHECK(platform::OpenHandleCount() == world.handles);
  FUZZ_CHECK(World::PoolBytes() == world.pool);
  // Another program is served.
  m::OpenReply opened;
  FUZZ_CHECK(world.Ask(m::Open{GENERIC_READ | GENERIC_WRITE, 0, Utf16("ZarnEcho")}, &opened) && opened.error == 0);
  m::ControlReply reversed;
  FUZZ_CHECK(world.Ask(m::Control{opened.handle, echo::kIoctlBufferedReverse, 0, 6, 0, 6, "abcdef"}, &reversed));
  FUZZ_CHECK(reversed.result == 1 && reversed.tail == "fedcba");
  m::CloseReply closed;
  FUZZ_CHECK(world.Ask(m::Close{opened.handle, {}}, &closed) && closed.result == 1);
  FUZZ_CHECK(platform::OpenHandleCount() == world.handles);
  return 0;
}
