// A program that speaks the machine's messages itself instead of through
// the platform's seam, as any process of the machine's user can: it hands
// the machine memory files it may cut short, and cuts the files the
// machine hands it. The machine must refuse a file whose size is not
// sealed and hand out only sealed ones, so that no cut reaches a page it
// maps. The scenario is the first argument; the exit status says what went
// wrong (0: the machine refused or withstood every cut).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/wdm/tests/EchoDriver.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_turn.h"

namespace {

namespace m = platform::machine;

constexpr size_t kPage = 4096;

int Fail(int code, const char* what) {
  std::fprintf(stderr, "hostile program: %s (errno %d)\n", what, errno);
  return code;
}

int Connect() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = m::SocketPath();
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// An attach of `role`; the answer's machine process and passed file (the
// clock of a life connection). False when the machine refused it.
bool Attach(int fd, uint64_t role, int passFd = -1, uint64_t* machine = nullptr, int* passed = nullptr) {
  if (!m::Send(fd, m::Attach{m::kProtocolVersion, role, role == 0 ? "hostile" : ""}, passFd)) return false;
  m::Message reply;
  int file = -1;
  const bool attached = m::Receive(fd, &reply, &file) == m::ReceiveResult::kMessage &&
                        m::KindOf(reply) == m::Kind::kAttachReply && std::get<m::AttachReply>(reply).error == 0;
  if (attached && machine) *machine = std::get<m::AttachReply>(reply).machineProcessId;
  if (attached && passed) {
    *passed = file;
  } else if (file >= 0) {
    close(file);
  }
  return attached;
}

int UnsealedFile(size_t length) {
  const int fd = memfd_create("hostile", MFD_CLOEXEC);
  if (fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The clock page the machine hands the program's life: cutting it must
// fail, and the machine's next clock moves still reach the program.
int Clock() {
  const int life = Connect();
  int clock = -1;
  if (life < 0 || !Attach(life, 0, -1, nullptr, &clock) || clock < 0) return Fail(10, "the life attach");
  if (ftruncate(clock, 0) == 0) return Fail(11, "the machine's clock page was cut");
  if (ftruncate(clock, 1 << 20) == 0) return Fail(12, "the machine's clock page was grown");
  // The machine writes the page at every move of its clock and says so.
  for (;;) {
    m::Message message;
    if (m::Receive(life, &message) != m::ReceiveResult::kMessage) return Fail(13, "the life ended");
    if (m::KindOf(message) == m::Kind::kClockMoved) break;
  }
  auto* page = static_cast<volatile char*>(mmap(nullptr, kPage, PROT_READ, MAP_SHARED, clock, 0));
  if (page == MAP_FAILED) return Fail(14, "the clock page does not map");
  (void)page[0];
  return 0;
}

// Turn pages the program hands the machine with a thread's attach: only a
// memory file sealed at the page's size is taken.
int Turns() {
  const int life = Connect();
  if (life < 0 || !Attach(life, 0)) return Fail(20, "the life attach");
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return Fail(21, "pipe");
  struct Case {
    const char* what;
    int file;
  } cases[] = {
      {"an unsealed page", UnsealedFile(m::kTurnPageBytes)},
      {"a sealed page a page short", m::NewSealedMemoryFile("hostile", m::kTurnPageBytes - kPage)},
      {"a pipe", pipeEnds[0]},
  };
  for (const Case& c : cases) {
    const int fd = Connect();
    if (fd < 0 || c.file < 0) return Fail(22, c.what);
    if (Attach(fd, 1, c.file)) {
      // A machine that took the page maps it: cut it under the machine.
      ftruncate(c.file, 0);
      std::fprintf(stderr, "hostile program: the machine took %s\n", c.what);
      return 23;
    }
    close(fd);
  }
  // A page as the seam makes it is taken and cannot be cut.
  int file = -1;
  m::TurnPage* page = m::NewTurnPage(&file);
  const int fd = Connect();
  if (!page || fd < 0 || !Attach(fd, 1, file)) return Fail(24, "a sealed page was refused");
  if (ftruncate(file, 0) == 0) return Fail(25, "a sealed page was cut");
  uint32_t seen = 0;
  m::Message reply;
  if (!m::PutTurn(page->requests, fd, m::Status{}) ||
      m::TakeTurn(*page, page->answers, &seen, fd, 30, &reply) != m::TurnResult::kMessage ||
      m::KindOf(reply) != m::Kind::kStatusReply)
    return Fail(26, "the machine did not answer on the sealed page");
  return 0;
}

std::string Utf16(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    out += *c;
    out += '\0';
  }
  return out;
}

// One device request on a connection without a turn page; the machine's
// questions inside it are answered by `share` (SharePages) and by mapping
// what MapPages passes (kept in *mapped, its file in *mappedFile).
struct Requester {
  int fd = -1;
  int shareFile = -1;  // the file answered to SharePages (-1: refuse)
  int mappedFile = -1;
  void* mapped = nullptr;
  size_t mappedLength = 0;

  bool Control(uint64_t handle, uint32_t code, uint64_t in, uint64_t inSize, uint64_t out, uint64_t outSize,
               const std::string& tail, m::ControlReply* reply) {
    if (!m::Send(fd, m::Control{handle, code, in, inSize, out, outSize, tail})) return false;
    for (;;) {
      m::Message message;
      int passed = -1;
      if (m::Receive(fd, &message, &passed) != m::ReceiveResult::kMessage) return false;
      switch (m::KindOf(message)) {
        case m::Kind::kControlReply:
          if (passed >= 0) close(passed);
          *reply = std::get<m::ControlReply>(message);
          return true;
        case m::Kind::kSharePages:
          if (!m::Send(fd, m::SharePagesReply{shareFile < 0 ? 1u : 0u, {}}, shareFile)) return false;
          break;
        case m::Kind::kMapPages: {
          const auto& map = std::get<m::MapPages>(message);
          mappedLength = static_cast<size_t>(map.pages) * kPage;
          mapped = passed >= 0 ? mmap(nullptr, mappedLength, PROT_READ, MAP_SHARED, passed, 0) : MAP_FAILED;
          mappedFile = passed;
          if (!m::Send(fd, mapped == MAP_FAILED ? m::MapPagesReply{1, 0, {}}
                                                : m::MapPagesReply{0, reinterpret_cast<uint64_t>(mapped), {}}))
            return false;
          break;
        }
        default:
          if (passed >= 0) close(passed);
          return false;
      }
    }
  }
};

bool AllBytes(const volatile char* at, size_t length, char value) {
  for (size_t i = 0; i < length; ++i)
    if (at[i] != value) return false;
  return true;
}

// The rings a driver shares with the program: its own pages the driver
// locks (handed as a memory file the machine maps) and the driver's pool
// mapped into the program (a memory file the machine hands it).
int Rings() {
  const int life = Connect();
  uint64_t machine = 0;
  if (life < 0 || !Attach(life, 0, -1, &machine)) return Fail(30, "the life attach");
  // The machine reads and writes this program's memory for its drivers.
  prctl(PR_SET_PTRACER, static_cast<unsigned long>(machine), 0, 0, 0);
  Requester requester;
  requester.fd = Connect();
  if (requester.fd < 0 || !Attach(requester.fd, 2)) return Fail(31, "the requests' attach");
  if (!m::Send(requester.fd, m::Open{GENERIC_READ | GENERIC_WRITE, 0, Utf16("ZarnEcho")})) return Fail(32, "open");
  m::Message opened;
  if (m::Receive(requester.fd, &opened) != m::ReceiveResult::kMessage || m::KindOf(opened) != m::Kind::kOpenReply ||
      std::get<m::OpenReply>(opened).error)
    return Fail(32, "the open");
  const uint64_t handle = std::get<m::OpenReply>(opened).handle;
  m::ControlReply reply;
  // The driver's pool in this program: its file cannot be cut.
  if (!requester.Control(handle, echo::kIoctlMapRing, 0, 0, 0, 8, "", &reply) || !reply.result ||
      reply.tail.size() != 8 || requester.mapped == MAP_FAILED || !requester.mapped)
    return Fail(33, "the pool ring was not mapped");
  if (ftruncate(requester.mappedFile, 0) == 0) return Fail(34, "the pool ring's file was cut");
  // This program's pages for the driver, in files it holds.
  auto* own = static_cast<char*>(mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (own == MAP_FAILED) return Fail(35, "mmap");
  own[0] = 1;
  struct Case {
    const char* what;
    int file;
    bool taken;
  } cases[] = {
      {"an unsealed file", UnsealedFile(kPage), false},
      {"a sealed file too short", m::NewSealedMemoryFile("hostile", 0), false},
      {"a sealed file", m::NewSealedMemoryFile("hostile", kPage), true},
  };
  const std::string stamp(1, '\x5A');
  for (const Case& c : cases) {
    if (c.file < 0) return Fail(36, c.what);
    requester.shareFile = c.file;
    if (!requester.Control(handle, echo::kIoctlShareRing, reinterpret_cast<uint64_t>(own), kPage, 0, 0, "", &reply))
      return Fail(37, "the machine stopped answering");
    if ((reply.result != 0) != c.taken) {
      std::fprintf(stderr, "hostile program: %s was %s\n", c.what, c.taken ? "refused" : "taken");
      return 38;
    }
    // Cut what may be cut, then let the driver write every ring it has.
    const bool cut = ftruncate(c.file, 0) == 0;
    if (c.taken && cut) return Fail(39, "a taken file was cut");
    m::ControlReply stamped;
    if (!requester.Control(handle, echo::kIoctlStampRings, 0, 1, 0, 2, stamp, &stamped) || !stamped.result ||
        stamped.tail.size() != (c.taken ? 2u : 1u))
      return Fail(40, "the stamp of the rings");
    if (!AllBytes(static_cast<volatile char*>(requester.mapped), kPage, '\x5A'))
      return Fail(41, "the pool ring does not hold the driver's bytes");
    if (c.taken) {
      auto* shared = static_cast<volatile char*>(mmap(nullptr, kPage, PROT_READ, MAP_SHARED, c.file, 0));
      if (shared == MAP_FAILED || !AllBytes(shared, kPage, '\x5A'))
        return Fail(42, "the shared ring does not hold the driver's bytes");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "clock") return Clock();
  if (scenario == "turns") return Turns();
  if (scenario == "rings") return Rings();
  std::fprintf(stderr, "usage: machine-hostile-program clock|turns|rings\n");
  return 2;
}
