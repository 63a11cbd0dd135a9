// The machine's side of the attach seam: one thread per connection reads
// the program's messages and acts for it. Device handles a program opens
// are handles of the machine's table, listed against the program, so a
// program names only its own and the machine can close them all when the
// program goes.
#include "platform/wdm/MachineServer.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <type_traits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "DeviceFile.h"
#include "platform/wdm/caller.h"
#include "platform/wdm/io.h"
#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/machine_services.h"
#include "platform/win32/machine_turn.h"
#include "platform/win32/registered_messages.h"
#include "platform/win32/shared_clock.h"
#include "platform/win32/sync.h"
#include "platform/win32/sync_objects.h"

namespace platform::wdm {

namespace m = platform::machine;

namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// An event of a program that the program gave the kernel: the kernel sets
// this machine object, and a thread of the machine tells the program, whose
// own event is then set. It lives while the kernel holds it: a set just
// before the kernel lets go is still told.
class ProgramEvent : public KernelObject {
 public:
  ProgramEvent(uint64_t handle, std::function<void(uint64_t)> tell) : fHandle(handle), fTell(std::move(tell)) {
    fForwarder = std::thread([this] {
      DispatcherObject* const objects[2] = {&fSignal, &fStop};
      // A set and the stop together: the set wins (the lower index).
      while (Dispatcher::Wait(objects, 2, false, kNever).index == 0) fTell(fHandle);
    });
  }
  ~ProgramEvent() override { Stop(); }
  void Stop() {
    std::lock_guard<std::mutex> guard(fStopping);
    if (!fForwarder.joinable()) return;
    fStop.Set();
    fForwarder.join();
  }
  DispatcherObject* Waitable() override { return &fSignal; }
  const char* TypeName() const override { return "Event"; }

 private:
  uint64_t fHandle;
  std::function<void(uint64_t)> fTell;
  DispatcherObject fSignal{DispatcherObject::Kind::SynchronizationEvent, 0};
  DispatcherObject fStop{DispatcherObject::Kind::NotificationEvent, 0};
  std::mutex fStopping;
  std::thread fForwarder;
};

// What the machine says to a program on its life connection, from any
// thread. Nothing that tells a program waits for it: the words go to a
// queue of the program's, which a thread of its own writes to the socket,
// so a program that is stopped (or reads slowly) holds up no other
// program's broadcast, clock move or event. A queue is bounded as a
// window's message queue is: a post beyond it fails.
struct ProgramLink {
  static constexpr size_t kMaxQueuedMessages = 10000;
  static constexpr size_t kMaxQueuedBytes = 16u << 20;

  std::mutex sendLock;
  std::condition_variable queued;
  std::deque<m::Message> outgoing;
  size_t outgoingBytes = 0;
  // A clock move waits in the queue already: one tells as much as many.
  bool clockMoveQueued = false;
  bool ending = false;
  int lifeFd = -1;
  std::thread writer;
  SharedClockPage* clock = nullptr;  // the machine clock as the program reads it
  // Set when the program is gone: its waits in the machine end.
  DispatcherObject gone{DispatcherObject::Kind::NotificationEvent, 0};
  std::mutex eventsLock;
  // The program's events the kernel holds; each lives while the kernel
  // holds it (its thread with it), so a program's events come and go with
  // its sessions.
  std::map<uint64_t, std::weak_ptr<ProgramEvent>> events;

  static size_t BytesOf(const m::Message& message) {
    return std::visit(
        [](const auto& record) -> size_t {
          if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>) {
            return 0;
          } else {
            return m::kHeaderSize + sizeof record + record.tail.size();
          }
        },
        message);
  }
  bool Tell(const m::Message& message) {
    std::lock_guard<std::mutex> guard(sendLock);
    if (lifeFd < 0 || ending) return false;
    const bool clockMove = m::KindOf(message) == m::Kind::kClockMoved;
    if (clockMove && clockMoveQueued) return true;
    const size_t bytes = BytesOf(message);
    if (outgoing.size() >= kMaxQueuedMessages || outgoingBytes + bytes > kMaxQueuedBytes) return false;
    outgoing.push_back(message);
    outgoingBytes += bytes;
    clockMoveQueued = clockMoveQueued || clockMove;
    queued.notify_one();
    return true;
  }
  // The life connection carries the machine's words from now on; called
  // with sendLock held, once the answer to the attach went.
  void StartWriting(int fd) {
    lifeFd = fd;
    writer = std::thread([this, fd] {
      std::unique_lock<std::mutex> guard(sendLock);
      for (;;) {
        queued.wait(guard, [&] { return ending || !outgoing.empty(); });
        if (outgoing.empty()) return;
        m::Message next = std::move(outgoing.front());
        outgoing.pop_front();
        outgoingBytes -= BytesOf(next);
        if (m::KindOf(next) == m::Kind::kClockMoved) clockMoveQueued = false;
        guard.unlock();
        const bool sent = m::Send(fd, next);
        guard.lock();
        if (!sent) {
          // The program went: what waits for it is dropped.
          ending = true;
          outgoing.clear();
          outgoingBytes = 0;
          return;
        }
      }
    });
  }
  // The program's connection ended: its writer finishes what it was
  // writing and stops (a socket whose peer is gone fails at once).
  void StopWriting() {
    std::thread ended;
    {
      std::lock_guard<std::mutex> guard(sendLock);
      ending = true;
      outgoing.clear();
      outgoingBytes = 0;
      lifeFd = -1;
      queued.notify_all();
      ended.swap(writer);
    }
    if (ended.joinable()) ended.join();
  }
  void Gone() {
    std::vector<std::shared_ptr<ProgramEvent>> ended;
    {
      std::lock_guard<std::mutex> guard(eventsLock);
      for (auto& entry : events)
        if (auto event = entry.second.lock()) ended.push_back(std::move(event));
      events.clear();
    }
    for (auto& event : ended) event->Stop();
    gone.Set();
    StopWriting();
  }
  // The page lives as long as anyone may look at it.
  ~ProgramLink() {
    StopWriting();
    if (!clock) return;
    StopPublishingClock(clock);
    munmap(clock, kClockPageSize);
  }
  static constexpr size_t kClockPageSize = 4096;
};

// A page of shared memory that holds the machine's clock for one program;
// its file goes to the program with the answer to its attach. The program
// holds the file from then on: it is sealed at its size, so the machine's
// writes of its clock never meet a page the program cut away.
SharedClockPage* NewClockPage(int* file) {
  *file = m::NewSealedMemoryFile("zarn-clock", ProgramLink::kClockPageSize);
  if (*file < 0) return nullptr;
  void* page = mmap(nullptr, ProgramLink::kClockPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, *file, 0);
  if (page == MAP_FAILED) {
    close(*file);
    *file = -1;
    return nullptr;
  }
  return new (page) SharedClockPage{};
}

struct ProgramEntry {
  std::string name;
  int lifeFd = -1;
  bool ending = false;
  std::shared_ptr<ProgramLink> link;
  std::map<uintptr_t, std::u16string> handles;  // machine handle -> device name
  uint64_t windowBase = 0;  // the high bits of the program's window handles
};

// A window handle's program: its high bits, as WindowBase gave them.
constexpr int kWindowBaseShift = 24;
constexpr uint64_t kMaxWindowBases = 127;  // a handle's low 32 bits stay positive
constexpr uint64_t kBroadcast = 0xFFFF;     // HWND_BROADCAST

// A message sent to another program's window, until it answers.
struct PendingSend {
  DispatcherObject done{DispatcherObject::Kind::NotificationEvent, 0};
  pid_t target = 0;  // the only program whose answer counts
  uint64_t result = 0;
  bool delivered = false;
  // Told with `done`, for a wait that also looks at the target's process.
  std::mutex lock;
  std::condition_variable answered;
};

// Whether a process is held (stopped by a signal or a tracer) or gone:
// one that cannot answer now, however long it is waited for.
bool ProcessHeld(pid_t process) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
  FILE* file = std::fopen(path, "re");
  if (!file) return true;
  char text[512];
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  // "pid (name) S ...": the name may hold anything, the state follows its
  // last parenthesis.
  const char* name = std::strrchr(text, ')');
  if (!name || name[1] != ' ' || !name[2]) return true;
  const char state = name[2];
  return state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

// How often a wait for a window's answer looks whether its program is held.
constexpr auto kHeldCheck = std::chrono::milliseconds(20);

}  // namespace

namespace {
// The connection a machine thread serves through its turn page.
struct ServedTurns {
  int fd = -1;
  m::TurnPage* page = nullptr;
};
thread_local ServedTurns tServing;
}  // namespace

struct MachineServer::State {
  mutable std::mutex lock;
  std::condition_variable changed;
  int listenFd = -1;
  std::string path;
  uid_t allowedUser = geteuid();
  std::function<std::string()> statusLines;
  std::map<pid_t, ProgramEntry> programs;
  std::set<int> connections;
  // The turn pages of the programs' thread connections, by socket.
  std::map<int, m::TurnPage*> turns;
  std::map<uint64_t, std::thread> threads;
  std::vector<uint64_t> finished;  // threads whose connection ended, to join
  uint64_t nextThread = 0;
  std::thread acceptor;
  bool stopping = false;
  bool stopRequested = false;
  // Set while the machine stops: waits of programs in the machine end.
  DispatcherObject stopped{DispatcherObject::Kind::NotificationEvent, 0};
  int refused = 0;
  std::map<uint64_t, std::shared_ptr<PendingSend>> sends;
  uint64_t nextSend = 0;

  void Accept();
  bool WindowRequest(int fd, pid_t process, const m::PostWindow& request);
  bool FindWindowRequest(int fd, pid_t process, const m::FindWindow& request);
  bool AwaitWindowAnswer(PendingSend& pending, ProgramLink& target, ProgramLink& sender, pid_t targetProcess);
  std::shared_ptr<ProgramLink> LinkOf(pid_t process) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = programs.find(process);
    return it == programs.end() ? nullptr : it->second.link;
  }
  void Serve(int fd, uint64_t id);
  bool Handle(int fd, pid_t process, const m::Message& message);
  bool Handle(int fd, pid_t process, const m::Message& message, const CallerLink& link);
  // What the machine says on a connection: through its turn page when it
  // has one, else on the socket.
  bool Answer(int fd, const m::Message& message, int passFd = -1) {
    // The connection this thread serves needs no look-up.
    m::TurnPage* page = tServing.fd == fd ? tServing.page : nullptr;
    if (!page) {
      std::lock_guard<std::mutex> guard(lock);
      auto it = turns.find(fd);
      if (it != turns.end()) page = it->second;
    }
    return page ? m::PutTurn(page->answers, fd, message, passFd) : m::Send(fd, message, passFd);
  }
  CallerLink LinkFor(int fd, pid_t process);
  void ProgramGone(pid_t process, int fd);
  bool List(pid_t process, HANDLE handle, const std::u16string& name);
  std::string Status() const;
  std::vector<std::shared_ptr<ProgramLink>> Links() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::shared_ptr<ProgramLink>> links;
    for (const auto& entry : programs)
      if (entry.second.link && !entry.second.ending) links.push_back(entry.second.link);
    return links;
  }
  bool Owns(pid_t process, uint64_t handle) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = programs.find(process);
    return it != programs.end() && it->second.handles.count(static_cast<uintptr_t>(handle));
  }
  // Whether the program holds the handle as an end of a mailslot (and not,
  // say, as a device, whose reads and writes are no mailslot's).
  bool OwnsMailslot(pid_t process, uint64_t handle);
  // Whether the program holds the handle under a name that starts `prefix`.
  bool Holds(pid_t process, uint64_t handle, std::u16string_view prefix);
  // A request that a layer of this program serves (machine_services.h).
  bool Serviced(int fd, pid_t process, const m::Message& message);
};

MachineServer::MachineServer() : fState(std::make_shared<State>()) {}

MachineServer::~MachineServer() { Stop(); }

void MachineServer::SetAllowedUser(uid_t user) {
  std::lock_guard<std::mutex> guard(fState->lock);
  fState->allowedUser = user;
}

void MachineServer::SetStatusLines(std::function<std::string()> lines) {
  std::lock_guard<std::mutex> guard(fState->lock);
  fState->statusLines = std::move(lines);
}

bool MachineServer::Start(std::string* error) {
  State& s = *fState;
  s.path = m::SocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (s.path.size() >= sizeof address.sun_path) {
    *error = "the machine root's path is too long for a socket: " + s.path;
    return false;
  }
  std::copy(s.path.begin(), s.path.end(), address.sun_path);
  // A socket left by a machine that is no longer there is removed; one a
  // machine still serves answers, and this one does not start.
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    close(probe);
    *error = "a machine already serves " + s.path;
    return false;
  }
  if (probe >= 0) close(probe);
  unlink(s.path.c_str());
  s.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return false;
  }
  // Made 0600 from the start: no moment in which another user may connect.
  const mode_t mask = umask(0177);
  const int bound = bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(mask);
  if (bound != 0 || chmod(s.path.c_str(), 0600) != 0 || listen(s.listenFd, 64) != 0) {
    *error = "cannot serve " + s.path + ": " + strerror(errno);
    close(s.listenFd);
    s.listenFd = -1;
    return false;
  }
  auto state = fState;
  std::weak_ptr<State> weak = fState;
  // A change of the machine clock reaches every program's waits; the
  // programs' sleeping threads count as the machine's.
  SetClockObserver([weak] {
    if (auto alive = weak.lock()) {
      for (const auto& link : alive->Links()) link->Tell(m::ClockMoved{{}});
    }
  });
  SetBlockedElsewhere([weak] {
    int blocked = 0;
    if (auto alive = weak.lock()) {
      for (const auto& link : alive->Links())
        if (link->clock) blocked += link->clock->blocked.load();
    }
    return blocked;
  });
  s.acceptor = std::thread([state] { state->Accept(); });
  return true;
}

void MachineServer::State::Accept() {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
    std::vector<std::thread> done;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) {
        close(fd);
        return;
      }
      for (uint64_t id : finished) {
        auto it = threads.find(id);
        if (it == threads.end()) continue;
        done.push_back(std::move(it->second));
        threads.erase(it);
      }
      finished.clear();
      connections.insert(fd);
      const uint64_t id = nextThread++;
      threads.emplace(id, std::thread([this, fd, id] { Serve(fd, id); }));
    }
    for (std::thread& thread : done) thread.join();
  }
}

void MachineServer::State::Serve(int fd, uint64_t id) {
  ucred peer{};
  socklen_t size = sizeof peer;
  bool allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer;
  {
    std::lock_guard<std::mutex> guard(lock);
    allowed = allowed && peer.uid == allowedUser;
  }
  m::Message first;
  bool life = false;
  int clockFile = -1;
  std::shared_ptr<ProgramLink> program;
  int turnFile = -1;
  m::TurnPage* page = nullptr;
  if (allowed && m::ReceiveTurn(fd, &first, &turnFile) == m::ReceiveResult::kMessage &&
      m::KindOf(first) == m::Kind::kAttach) {
    const auto& attach = std::get<m::Attach>(first);
    // A thread's connection brings its turn page; no other does.
    if (attach.role == 1) {
      page = m::MapTurnPage(turnFile);
      if (!page) allowed = false;
    } else if (turnFile >= 0) {
      allowed = false;
    }
    if (attach.role == 0) {
      // Its life carries the machine's own words only once the answer to
      // the attach went first: a clock move or a broadcast between the two
      // would stand where the program reads its answer.
      program = std::make_shared<ProgramLink>();
      program->clock = NewClockPage(&clockFile);
      if (program->clock) PublishClock(program->clock);
    }
    std::lock_guard<std::mutex> guard(lock);
    const bool known = programs.count(peer.pid) != 0;
    // Role 0 is a new program's life, 1 a thread of a known program, 2 a
    // question to the machine from a program that does not attach.
    if (attach.version != m::kProtocolVersion || attach.role > 2 || (attach.role == 0 && known) ||
        (attach.role == 1 && !known)) {
      allowed = false;
    } else if (attach.role == 0) {
      ProgramEntry& entry = programs[peer.pid];
      entry.name = attach.tail;
      // The smallest base no attached program has.
      for (uint64_t base = 1; base <= kMaxWindowBases && !entry.windowBase; ++base) {
        bool taken = false;
        for (const auto& other : programs) taken = taken || other.second.windowBase == base;
        if (!taken) entry.windowBase = base;
      }
      entry.lifeFd = fd;
      entry.link = program;
      life = true;
    }
  } else {
    allowed = false;
  }
  if (allowed && program) {
    std::lock_guard<std::mutex> guard(program->sendLock);
    allowed = m::Send(fd, m::AttachReply{0, static_cast<uint64_t>(getpid()), {}}, clockFile);
    if (allowed) program->StartWriting(fd);
  } else if (allowed) {
    allowed = m::Send(fd, m::AttachReply{0, static_cast<uint64_t>(getpid()), {}}, clockFile);
  }
  if (clockFile >= 0) close(clockFile);
  if (turnFile >= 0) close(turnFile);
  if (allowed && page) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) {
        allowed = false;
      } else {
        turns[fd] = page;
      }
    }
    uint32_t seen = 0;
    // The connection's link to its program, made once the program's life
    // connection is there (until then asked again for each request).
    CallerLink link;
    if (allowed) tServing = {fd, page};
    while (allowed) {
      m::Message message;
      const m::TurnResult got =
          m::TakeTurn(*page, page->requests, &seen, fd, m::kTurnRequestLookoutUs, &message);
      if (got == m::TurnResult::kMalformed) {
        std::lock_guard<std::mutex> guard(lock);
        ++refused;
      }
      if (got != m::TurnResult::kMessage) break;
      if (!link.resolveHandle) link = LinkFor(fd, peer.pid);
      if (!Handle(fd, peer.pid, message, link)) break;
    }
    tServing = {};
    {
      std::lock_guard<std::mutex> guard(lock);
      turns.erase(fd);
    }
    m::CloseTurns(*page);
  } else if (allowed) {
    for (;;) {
      m::Message message;
      m::LookForTurn(fd, m::kRequestLookoutUs);
      const m::ReceiveResult got = m::ReceiveTurn(fd, &message);
      if (got == m::ReceiveResult::kMalformed) {
        std::lock_guard<std::mutex> guard(lock);
        ++refused;
      }
      if (got != m::ReceiveResult::kMessage || !Handle(fd, peer.pid, message)) break;
    }
  } else {
    std::lock_guard<std::mutex> guard(lock);
    ++refused;
  }
  m::UnmapTurnPage(page);
  if (life) ProgramGone(peer.pid, fd);
  std::lock_guard<std::mutex> guard(lock);
  if (connections.erase(fd)) close(fd);
  finished.push_back(id);
  changed.notify_all();
}

// The program's handles are closed as its process ending would close
// them: each sends its cleanup now and its close once no request holds it.
void MachineServer::State::ProgramGone(pid_t process, int fd) {
  for (;;) {
    std::map<uintptr_t, std::u16string> handles;
    {
      std::lock_guard<std::mutex> guard(lock);
      auto it = programs.find(process);
      if (it == programs.end() || it->second.lifeFd != fd) return;
      // No open of the program lists a handle any more; the program stays
      // listed until the handles it holds are closed.
      it->second.ending = true;
      if (it->second.handles.empty()) {
        if (it->second.link) it->second.link->Gone();
        programs.erase(it);
        changed.notify_all();
        return;
      }
      handles.swap(it->second.handles);
    }
    for (const auto& entry : handles) CloseHandle(reinterpret_cast<HANDLE>(entry.first));
  }
}

// What the machine asks of the program while it acts for it: on the
// request's own connection, where the program waits for the answer.
CallerLink MachineServer::State::LinkFor(int fd, pid_t process) {
  std::shared_ptr<ProgramLink> program;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = programs.find(process);
    if (it != programs.end()) program = it->second.link;
  }
  CallerLink link;
  link.sharePages = [this, fd](uintptr_t address, size_t pages) -> int {
    m::Message reply;
    int passed = -1;
    if (!Answer(fd, m::SharePages{address, pages, {}}) ||
        m::ReceiveTurn(fd, &reply, &passed) != m::ReceiveResult::kMessage || m::KindOf(reply) != m::Kind::kSharePagesReply ||
        std::get<m::SharePagesReply>(reply).error != 0) {
      if (passed >= 0) close(passed);
      return -1;
    }
    return passed;
  };
  link.mapPages = [this, fd](int file, size_t pages, bool readOnly) -> uintptr_t {
    m::Message reply;
    if (!Answer(fd, m::MapPages{pages, readOnly ? 1u : 0u, {}}, file) ||
        m::ReceiveTurn(fd, &reply) != m::ReceiveResult::kMessage || m::KindOf(reply) != m::Kind::kMapPagesReply)
      return 0;
    const auto& answer = std::get<m::MapPagesReply>(reply);
    return answer.error ? 0 : static_cast<uintptr_t>(answer.address);
  };
  if (program) {
    link.unmapPages = [program](uintptr_t address, size_t length) { program->Tell(m::Unmap{address, length, {}}); };
    link.resolveHandle = [program](HANDLE handle) -> std::shared_ptr<KernelObject> {
      const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
      if (!value) return nullptr;
      std::lock_guard<std::mutex> guard(program->eventsLock);
      // Events the kernel let go of are forgotten.
      for (auto it = program->events.begin(); it != program->events.end();)
        it = it->second.expired() ? program->events.erase(it) : std::next(it);
      if (program->gone.State()) return nullptr;
      std::shared_ptr<ProgramEvent> event = program->events[value].lock();
      if (!event) {
        std::weak_ptr<ProgramLink> weak = program;
        event = std::make_shared<ProgramEvent>(value, [weak](uint64_t h) {
          if (auto alive = weak.lock()) alive->Tell(m::EventSet{h, {}});
        });
        program->events[value] = event;
      }
      return event;
    };
  }
  return link;
}

namespace {
const std::u16string kEventPrefix = u"event ";
const std::u16string kMailslotPrefix = u"mailslot ";
// The MIDI ports' service lists its handles as "midi in <port>" and "midi
// out <port>".
const std::u16string kMidiPrefix = u"midi ";

// A name as the messages carry it (UTF-16LE); false when it is none.
bool DecodeName(const std::string& tail, std::u16string* name) {
  if (tail.size() % 2 || tail.empty()) return false;
  for (size_t i = 0; i < tail.size(); i += 2)
    *name += static_cast<char16_t>(static_cast<unsigned char>(tail[i]) | static_cast<unsigned char>(tail[i + 1]) << 8);
  return true;
}
}  // namespace

bool MachineServer::State::OwnsMailslot(pid_t process, uint64_t handle) {
  return Holds(process, handle, kMailslotPrefix);
}

bool MachineServer::State::Holds(pid_t process, uint64_t handle, std::u16string_view prefix) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = programs.find(process);
  if (it == programs.end()) return false;
  auto found = it->second.handles.find(static_cast<uintptr_t>(handle));
  return found != it->second.handles.end() && std::u16string_view(found->second).substr(0, prefix.size()) == prefix;
}

bool MachineServer::State::Serviced(int fd, pid_t process, const m::Message& message) {
  const m::Service service = m::ServiceFor(m::KindOf(message));
  if (!service) return Answer(fd, m::Unserved{});
  m::ServiceCall call;
  call.process = process;
  call.answer = [this, fd](const m::Message& answer) { return Answer(fd, answer); };
  call.keep = [this, process](HANDLE handle, const std::u16string& name) { return List(process, handle, name); };
  call.holds = [this, process](uint64_t handle, std::u16string_view prefix) { return Holds(process, handle, prefix); };
  std::weak_ptr<ProgramLink> program = LinkOf(process);
  call.tell = [program](const m::Message& said) {
    auto alive = program.lock();
    return alive && alive->Tell(said);
  };
  return service(message, call);
}

// Lists a machine handle as the program's; false when the program went
// meanwhile.
bool MachineServer::State::List(pid_t process, HANDLE handle, const std::u16string& name) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = programs.find(process);
  if (it == programs.end() || it->second.ending) return false;
  it->second.handles[reinterpret_cast<uintptr_t>(handle)] = name;
  return true;
}

bool MachineServer::State::Handle(int fd, pid_t process, const m::Message& message) {
  return Handle(fd, process, message, LinkFor(fd, process));
}

bool MachineServer::State::Handle(int fd, pid_t process, const m::Message& message, const CallerLink& link) {
  switch (m::KindOf(message)) {
    case m::Kind::kOpen: {
      const auto& open = std::get<m::Open>(message);
      if (open.tail.size() % 2 || open.tail.empty()) return Answer(fd, m::OpenReply{ERROR_INVALID_NAME, 0, {}});
      std::u16string name;
      for (size_t i = 0; i < open.tail.size(); i += 2)
        name += static_cast<char16_t>(static_cast<unsigned char>(open.tail[i]) |
                                      static_cast<unsigned char>(open.tail[i + 1]) << 8);
      std::shared_ptr<FileObjectBase> device;
      {
        CallerScope caller(process, &link);
        SetLastError(ERROR_SUCCESS);
        device = OpenUserDevice(name, static_cast<DWORD>(open.access));
      }
      if (!device) {
        const DWORD error = GetLastError();
        return Answer(fd, m::OpenReply{error ? error : static_cast<uint64_t>(ERROR_FILE_NOT_FOUND), 0, {}});
      }
      HANDLE handle = InsertHandle(device);
      bool listed = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = programs.find(process);
        if (it != programs.end() && !it->second.ending) {
          it->second.handles[reinterpret_cast<uintptr_t>(handle)] = name;
          listed = true;
        }
      }
      if (!listed) {
        // The program went while the open ran.
        CloseHandle(handle);
        return false;
      }
      return Answer(fd, m::OpenReply{0, reinterpret_cast<uint64_t>(handle), {}});
    }
    case m::Kind::kControl: {
      const auto& control = std::get<m::Control>(message);
      m::ControlReply reply;
      std::shared_ptr<FileObjectBase> device;
      if (Owns(process, control.handle))
        device = LookupHandleAs<FileObjectBase>(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(control.handle)));
      const ULONG method = METHOD_FROM_CTL_CODE(control.code);
      const bool inDirect = method == METHOD_IN_DIRECT;
      if (!device) {
        reply.error = ERROR_INVALID_HANDLE;
      } else if (control.inSize > m::kMaxTransfer || control.outSize > m::kMaxTransfer) {
        reply.error = ERROR_INVALID_PARAMETER;
      } else if (method != METHOD_NEITHER &&
                 control.tail.size() != control.inSize + (inDirect ? control.outSize : 0)) {
        reply.error = ERROR_INVALID_PARAMETER;
      } else {
        DWORD returned = 0;
        OVERLAPPED overlapped{};
        BOOL ok;
        if (method == METHOD_NEITHER) {
          // The program's own addresses: the driver reaches them through
          // the kernel's user-memory copies, in the caller's process.
          CallerScope caller(process, &link);
          if (!control.tail.empty() && control.tail.size() == control.inSize + control.outSize) {
            caller.AddSnapshot(reinterpret_cast<const void*>(control.in), control.tail.data(), control.inSize);
            // The program sends its buffers only with an output it found
            // writable: what the driver writes there goes back in the answer.
            caller.AddSnapshot(reinterpret_cast<const void*>(control.out), control.tail.data() + control.inSize,
                               control.outSize, true);
          }
          ok = device->IoControl(static_cast<DWORD>(control.code), reinterpret_cast<LPVOID>(control.in),
                                 static_cast<DWORD>(control.inSize), reinterpret_cast<LPVOID>(control.out),
                                 static_cast<DWORD>(control.outSize), &returned, &overlapped);
          reply.tail = caller.TakeWrittenBytes(reinterpret_cast<const void*>(control.out));
        } else {
          // The I/O manager copies buffered and direct buffers itself: the
          // program's bytes came with the message and go back in the reply.
          std::string in = control.tail.substr(0, control.inSize);
          std::string out = inDirect ? control.tail.substr(control.inSize) : std::string(control.outSize, '\0');
          CallerScope caller(process, &link);
          caller.AddLocalBuffer(in.data(), in.size());
          caller.AddLocalBuffer(out.data(), out.size());
          ok = device->IoControl(static_cast<DWORD>(control.code), control.inSize ? in.data() : nullptr,
                                 static_cast<DWORD>(control.inSize), control.outSize ? out.data() : nullptr,
                                 static_cast<DWORD>(control.outSize), &returned, &overlapped);
          if (ok && !inDirect) reply.tail = out.substr(0, std::min<size_t>(returned, out.size()));
        }
        reply.result = ok ? 1 : 0;
        reply.error = ok ? 0 : GetLastError();
        reply.returned = ok ? returned : static_cast<DWORD>(overlapped.InternalHigh);
        reply.status = static_cast<ULONG>(overlapped.Internal);
      }
      return Answer(fd, reply);
    }
    case m::Kind::kClose: {
      const auto& closing = std::get<m::Close>(message);
      bool owned = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = programs.find(process);
        owned = it != programs.end() && it->second.handles.erase(static_cast<uintptr_t>(closing.handle)) != 0;
      }
      const BOOL closed = owned && CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(closing.handle)));
      return Answer(fd, m::CloseReply{closed ? 1u : 0u, closed ? 0u : static_cast<uint64_t>(ERROR_INVALID_HANDLE), {}});
    }
    case m::Kind::kOpenEvent: {
      const auto& open = std::get<m::OpenEvent>(message);
      std::u16string name;
      if (!DecodeName(open.tail, &name)) return Answer(fd, m::OpenEventReply{ERROR_INVALID_NAME, 0, 0, {}});
      // The machine's own named event, in the machine's namespace.
      HANDLE handle = open.create ? CreateEventW(nullptr, open.manualReset != 0, open.initialState != 0, name.c_str())
                                  : OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
      const DWORD error = GetLastError();
      if (!handle) return Answer(fd, m::OpenEventReply{error ? error : static_cast<uint64_t>(ERROR_FILE_NOT_FOUND), 0, 0, {}});
      if (!List(process, handle, kEventPrefix + name)) {
        CloseHandle(handle);
        return false;
      }
      return Answer(fd, m::OpenEventReply{0, reinterpret_cast<uint64_t>(handle), error == ERROR_ALREADY_EXISTS ? 1u : 0u, {}});
    }
    case m::Kind::kSignalEvent: {
      const auto& signal = std::get<m::SignalEvent>(message);
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(signal.handle));
      BOOL done = FALSE;
      if (!Owns(process, signal.handle) || !LookupHandleAs<EventObject>(handle) || signal.operation > 2) {
        SetLastError(ERROR_INVALID_HANDLE);
      } else {
        done = signal.operation == 0 ? SetEvent(handle) : signal.operation == 1 ? ResetEvent(handle) : PulseEvent(handle);
      }
      return Answer(fd, m::SignalEventReply{done ? 1u : 0u, done ? 0u : static_cast<uint64_t>(GetLastError()), {}});
    }
    case m::Kind::kWaitEvent: {
      const auto& wait = std::get<m::WaitEvent>(message);
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(wait.handle));
      std::shared_ptr<ProgramLink> program;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = programs.find(process);
        if (it != programs.end()) program = it->second.link;
      }
      const std::shared_ptr<EventObject> event = Owns(process, wait.handle) ? LookupHandleAs<EventObject>(handle) : nullptr;
      if (!program || !event) return Answer(fd, m::WaitEventReply{WAIT_FAILED, ERROR_INVALID_HANDLE, {}});
      // The wait ends too when the program goes or the machine stops.
      DispatcherObject* const objects[3] = {&event->fObject, &program->gone, &stopped};
      const WaitOutcome outcome = Dispatcher::Wait(objects, 3, false, DeadlineAfterMs(static_cast<DWORD>(wait.ms)));
      if (outcome.result == WaitResult::Timeout) return Answer(fd, m::WaitEventReply{WAIT_TIMEOUT, 0, {}});
      if (outcome.result != WaitResult::Object || outcome.index != 0) return false;
      return Answer(fd, m::WaitEventReply{WAIT_OBJECT_0, 0, {}});
    }
    case m::Kind::kRegisterMessage: {
      std::u16string name;
      if (!DecodeName(std::get<m::RegisterMessage>(message).tail, &name))
        return Answer(fd, m::RegisterMessageReply{ERROR_INVALID_PARAMETER, 0, {}});
      const UINT number = RegisteredMessageNumber(name);
      return Answer(fd, m::RegisterMessageReply{number ? 0u : static_cast<uint64_t>(GetLastError()), number, {}});
    }
    case m::Kind::kOpenMailslot: {
      const auto& open = std::get<m::OpenMailslot>(message);
      std::u16string path;
      if (!DecodeName(open.tail, &path)) return Answer(fd, m::OpenMailslotReply{ERROR_INVALID_NAME, 0, {}});
      // The machine's own mailslot, in the machine's namespace.
      HANDLE handle = open.create ? CreateMailslotW(path.c_str(), static_cast<DWORD>(open.maxMessageSize),
                                                    static_cast<DWORD>(open.readTimeout), nullptr)
                                  : CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return Answer(fd, m::OpenMailslotReply{error ? error : static_cast<uint64_t>(ERROR_FILE_NOT_FOUND), 0, {}});
      }
      if (!List(process, handle, kMailslotPrefix + path)) {
        CloseHandle(handle);
        return false;
      }
      return Answer(fd, m::OpenMailslotReply{0, reinterpret_cast<uint64_t>(handle), {}});
    }
    case m::Kind::kMailslotWrite: {
      const auto& write = std::get<m::MailslotWrite>(message);
      DWORD written = 0;
      BOOL ok = FALSE;
      if (OwnsMailslot(process, write.handle)) {
        ok = WriteFile(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(write.handle)), write.tail.data(),
                       static_cast<DWORD>(write.tail.size()), &written, nullptr);
      } else {
        SetLastError(ERROR_INVALID_HANDLE);
      }
      return Answer(fd, m::MailslotWriteReply{ok ? 1u : 0u, ok ? 0u : static_cast<uint64_t>(GetLastError()), written, {}});
    }
    case m::Kind::kMailslotRead: {
      const auto& read = std::get<m::MailslotRead>(message);
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(read.handle));
      const std::shared_ptr<FileObjectBase> file =
          OwnsMailslot(process, read.handle) ? LookupHandleAs<FileObjectBase>(handle) : nullptr;
      const auto slot = std::dynamic_pointer_cast<Mailslot>(file);
      const std::shared_ptr<ProgramLink> program = LinkOf(process);
      m::MailslotReadReply reply;
      if (!file || !program) {
        reply.error = ERROR_INVALID_HANDLE;
        return Answer(fd, reply);
      }
      const DWORD capacity = static_cast<DWORD>(std::min<uint64_t>(read.capacity, m::kMaxMailslotMessage));
      std::string bytes(capacity, '\0');
      DWORD got = 0;
      if (slot && slot->ReadTimeout()) {
        // The slot's time-out runs in the machine, on its clock; it ends too
        // when the program goes or the machine stops.
        DispatcherObject* const objects[3] = {slot->MessageWaiting(), &program->gone, &stopped};
        const WaitOutcome outcome = Dispatcher::Wait(objects, 3, false, DeadlineAfterMs(slot->ReadTimeout()));
        if (outcome.result == WaitResult::Object && outcome.index != 0) return false;
      }
      // A reader end takes without waiting again; a writer's end refuses.
      const BOOL ok = slot ? slot->Take(bytes.data(), capacity, &got) : file->Read(bytes.data(), capacity, &got, nullptr);
      reply.result = ok ? 1 : 0;
      reply.error = ok ? 0 : GetLastError();
      if (ok) reply.tail = bytes.substr(0, got);
      return Answer(fd, reply);
    }
    case m::Kind::kMailslotInfo: {
      const auto& info = std::get<m::MailslotInfo>(message);
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(info.handle));
      m::MailslotInfoReply reply;
      DWORD maxSize = 0, next = 0, count = 0, timeout = 0;
      BOOL ok = FALSE;
      if (!OwnsMailslot(process, info.handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
      } else {
        ok = (!info.setTimeout || SetMailslotInfo(handle, static_cast<DWORD>(info.readTimeout))) &&
             GetMailslotInfo(handle, &maxSize, &next, &count, &timeout);
      }
      reply.result = ok ? 1 : 0;
      reply.error = ok ? 0 : GetLastError();
      reply.maxMessageSize = maxSize;
      reply.nextSize = next;
      reply.count = count;
      reply.readTimeout = timeout;
      return Answer(fd, reply);
    }
    case m::Kind::kWindowBase: {
      uint64_t base = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = programs.find(process);
        if (it != programs.end()) base = it->second.windowBase << kWindowBaseShift;
      }
      return Answer(fd, m::WindowBaseReply{base, {}});
    }
    case m::Kind::kPostWindow:
      return WindowRequest(fd, process, std::get<m::PostWindow>(message));
    case m::Kind::kFindWindow:
      return FindWindowRequest(fd, process, std::get<m::FindWindow>(message));
    case m::Kind::kWindowAnswer: {
      const auto& answer = std::get<m::WindowAnswer>(message);
      std::shared_ptr<PendingSend> pending;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = sends.find(answer.id);
        if (it != sends.end() && it->second->target == process) pending = it->second;
      }
      if (pending) {
        pending->result = answer.result;
        pending->delivered = answer.delivered != 0;
        pending->done.Set();
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->answered.notify_all();
      }
      return Answer(fd, m::WindowAnswerReply{});
    }
    case m::Kind::kStatus: {
      m::StatusReply reply;
      reply.tail = Status();
      return Answer(fd, reply);
    }
    case m::Kind::kStop: {
      const bool sent = Answer(fd, m::StopReply{});
      std::lock_guard<std::mutex> guard(lock);
      stopRequested = true;
      changed.notify_all();
      return sent;
    }
    default:
      if (m::IsServiceKind(m::KindOf(message))) return Serviced(fd, process, message);
      // A reply kind from a program, or a second attach: not a request.
      std::lock_guard<std::mutex> guard(lock);
      ++refused;
      return false;
  }
}

// A post, a send or a question to a window of an attached program, or a
// broadcast to the top-level windows of every attached program. A window is
// the program's whose base its high bits carry.
bool MachineServer::State::WindowRequest(int fd, pid_t process, const m::PostWindow& request) {
  if (request.mode > 2 || (request.hwnd == kBroadcast && request.mode != 0))
    return Answer(fd, m::PostWindowReply{0, ERROR_INVALID_PARAMETER, {}});
  const m::WindowMessage post{request.hwnd, request.message, request.wParam, request.lParam, 0, 0, {}};
  if (request.hwnd == kBroadcast) {
    for (const auto& link : Links()) link->Tell(post);
    // ... and the top-level windows of the machine's own program.
    m::DeliverLocalBroadcast(static_cast<UINT>(request.message), request.wParam, request.lParam);
    return Answer(fd, m::PostWindowReply{1, 0, {}});
  }
  std::shared_ptr<ProgramLink> target;
  std::shared_ptr<ProgramLink> sender;
  pid_t targetProcess = 0;
  const uint64_t base = request.hwnd >> kWindowBaseShift;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : programs)
      if (base && entry.second.windowBase == base && !entry.second.ending) {
        target = entry.second.link;
        targetProcess = entry.first;
      }
    auto it = programs.find(process);
    if (it != programs.end()) sender = it->second.link;
  }
  if (!target || !sender) return Answer(fd, m::PostWindowReply{0, ERROR_INVALID_WINDOW_HANDLE, {}});
  if (request.mode == 0) {
    const bool told = target->Tell(post);
    return Answer(fd, m::PostWindowReply{told ? 1u : 0u, told ? 0u : static_cast<uint64_t>(ERROR_INVALID_WINDOW_HANDLE), {}});
  }
  auto pending = std::make_shared<PendingSend>();
  pending->target = targetProcess;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    id = ++nextSend;
    sends[id] = pending;
  }
  m::WindowMessage send = post;
  send.id = id;
  send.mode = request.mode;
  bool answered = false;
  if (target->Tell(send)) {
    // Until the window answers, its program goes, the sender goes or the
    // machine stops.
    DispatcherObject* const objects[4] = {&pending->done, &target->gone, &sender->gone, &stopped};
    const WaitOutcome outcome = Dispatcher::Wait(objects, 4, false, kNever);
    answered = outcome.result == WaitResult::Object && outcome.index == 0;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    sends.erase(id);
  }
  if (request.mode == 2) return Answer(fd, m::PostWindowReply{answered && pending->delivered ? 1u : 0u, 0, {}});
  if (!answered || !pending->delivered) return Answer(fd, m::PostWindowReply{0, ERROR_INVALID_WINDOW_HANDLE, {}});
  return Answer(fd, m::PostWindowReply{pending->result, 0, {}});
}

// Whether the program answered a question about its windows. Windows
// answers these from its window manager whatever the program does, so a
// program that is held (stopped by a signal or a debugger) or gone is given
// up on rather than waited for: no stopped program stalls another's
// FindWindow.
bool MachineServer::State::AwaitWindowAnswer(PendingSend& pending, ProgramLink& target, ProgramLink& sender,
                                             pid_t targetProcess) {
  DispatcherObject* const objects[4] = {&pending.done, &target.gone, &sender.gone, &stopped};
  for (;;) {
    // Looks without waiting: the answer's own wake-up is the condition.
    const WaitOutcome outcome = Dispatcher::Wait(objects, 4, false, 0);
    if (outcome.result == WaitResult::Object) return outcome.index == 0;
    if (ProcessHeld(targetProcess)) return false;
    std::unique_lock<std::mutex> guard(pending.lock);
    pending.answered.wait_for(guard, kHeldCheck, [&] { return pending.done.State() != 0; });
  }
}

// Every other program is asked at once; the first in the machine's order
// that has such a window answers.
bool MachineServer::State::FindWindowRequest(int fd, pid_t process, const m::FindWindow& request) {
  std::vector<std::pair<pid_t, std::shared_ptr<ProgramLink>>> others;
  std::shared_ptr<ProgramLink> sender;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : programs) {
      if (entry.first == process) sender = entry.second.link;
      else if (!entry.second.ending && entry.second.windowBase && entry.second.link)
        others.emplace_back(entry.first, entry.second.link);
    }
  }
  if (!sender) return Answer(fd, m::FindWindowReply{0, {}});
  const uint64_t flags = (request.hasClass ? 1u : 0u) | (request.hasTitle ? 2u : 0u);
  struct Asked {
    pid_t process;
    std::shared_ptr<ProgramLink> target;
    std::shared_ptr<PendingSend> pending;
    uint64_t id;
    bool told;
  };
  std::vector<Asked> asked;
  for (const auto& [targetProcess, target] : others) {
    auto pending = std::make_shared<PendingSend>();
    pending->target = targetProcess;
    uint64_t id = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      id = ++nextSend;
      sends[id] = pending;
    }
    const bool told = target->Tell(m::WindowMessage{0, 0, flags, request.classUnits, id, 3, request.tail});
    asked.push_back(Asked{targetProcess, target, pending, id, told});
  }
  uint64_t found = 0;
  for (const Asked& a : asked) {
    if (!a.told || !AwaitWindowAnswer(*a.pending, *a.target, *sender, a.process)) continue;
    if (a.pending->delivered && a.pending->result) {
      found = a.pending->result;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const Asked& a : asked) sends.erase(a.id);
  }
  return Answer(fd, m::FindWindowReply{found, {}});
}

std::string MachineServer::State::Status() const {
  std::function<std::string()> lines;
  std::string text;
  {
    std::lock_guard<std::mutex> guard(lock);
    lines = statusLines;
    text = "programs " + std::to_string(programs.size()) + "\n";
    for (const auto& [process, entry] : programs) {
      std::map<std::u16string, int> perDevice;
      for (const auto& handle : entry.handles) ++perDevice[handle.second];
      text += "  " + std::to_string(process) + " " + entry.name + "\n";
      for (const auto& [device, count] : perDevice)
        text += (device.rfind(kEventPrefix, 0) == 0 || device.rfind(kMailslotPrefix, 0) == 0 ||
                         device.rfind(kMidiPrefix, 0) == 0
                     ? "    "
                     : "    \\\\.\\") +
                Narrow(device) + " " +
                std::to_string(count) + " handle(s)\n";
    }
  }
  if (lines) text += lines();
  return text;
}

void MachineServer::Stop() {
  State& s = *fState;
  std::map<uint64_t, std::thread> threads;
  if (s.listenFd >= 0) {
    SetClockObserver(nullptr);
    SetBlockedElsewhere(nullptr);
  }
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listenFd < 0 && s.threads.empty() && !s.acceptor.joinable()) return;
    s.stopping = true;
    s.stopped.Set();
    if (s.listenFd >= 0) shutdown(s.listenFd, SHUT_RDWR);
    // The programs hear it at once: their reads end, so a request that
    // waits in a driver fails in the program instead of hanging it.
    for (int fd : s.connections) shutdown(fd, SHUT_RDWR);
    for (const auto& entry : s.turns) m::CloseTurns(*entry.second);
  }
  if (s.acceptor.joinable()) s.acceptor.join();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listenFd >= 0) close(s.listenFd);
    s.listenFd = -1;
    unlink(s.path.c_str());
    threads.swap(s.threads);
    s.finished.clear();
  }
  for (auto& entry : threads) entry.second.join();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stopping = false;
  s.stopped.Reset();
}

void MachineServer::WaitForStopRequest() {
  std::unique_lock<std::mutex> guard(fState->lock);
  fState->changed.wait(guard, [&] { return fState->stopRequested; });
}

void MachineServer::RequestStop() {
  std::lock_guard<std::mutex> guard(fState->lock);
  fState->stopRequested = true;
  fState->changed.notify_all();
}

std::vector<MachineServer::Program> MachineServer::Programs() const {
  std::lock_guard<std::mutex> guard(fState->lock);
  std::vector<Program> out;
  for (const auto& [process, entry] : fState->programs) {
    if (entry.ending) continue;
    Program program;
    program.process = process;
    program.name = entry.name;
    std::map<std::u16string, int> perDevice;
    for (const auto& handle : entry.handles) ++perDevice[handle.second];
    for (const auto& [device, count] : perDevice) program.devices.push_back(Narrow(device) + " " + std::to_string(count));
    out.push_back(std::move(program));
  }
  return out;
}

std::string MachineServer::StatusText() const { return fState->Status(); }

void MachineServer::WaitUntilGone(pid_t process) {
  std::unique_lock<std::mutex> guard(fState->lock);
  fState->changed.wait(guard, [&] { return fState->programs.count(process) == 0; });
}

int MachineServer::RefusedConnections() const {
  std::lock_guard<std::mutex> guard(fState->lock);
  return fState->refused;
}

size_t MachineServer::Connections() const {
  std::lock_guard<std::mutex> guard(fState->lock);
  return fState->connections.size();
}

}  // namespace platform::wdm
