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
#include <condition_variable>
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
#include "platform/win32/machine_messages.h"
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
// own event is then set.
class ProgramEvent : public KernelObject {
 public:
  ProgramEvent(uint64_t handle, std::function<void(uint64_t)> tell) : fHandle(handle), fTell(std::move(tell)) {
    fForwarder = std::thread([this] {
      for (;;) {
        Dispatcher::WaitOne(&fSignal, kNever);
        if (fStopping) return;
        fTell(fHandle);
      }
    });
  }
  ~ProgramEvent() override { Stop(); }
  void Stop() {
    if (!fForwarder.joinable()) return;
    fStopping = true;
    fSignal.Set();
    fForwarder.join();
  }
  DispatcherObject* Waitable() override { return &fSignal; }
  const char* TypeName() const override { return "Event"; }

 private:
  uint64_t fHandle;
  std::function<void(uint64_t)> fTell;
  DispatcherObject fSignal{DispatcherObject::Kind::SynchronizationEvent, 0};
  std::atomic<bool> fStopping{false};
  std::thread fForwarder;
};

// What the machine says to a program on its life connection, from any
// thread.
struct ProgramLink {
  std::mutex sendLock;
  int lifeFd = -1;
  SharedClockPage* clock = nullptr;  // the machine clock as the program reads it
  // Set when the program is gone: its waits in the machine end.
  DispatcherObject gone{DispatcherObject::Kind::NotificationEvent, 0};
  std::mutex eventsLock;
  std::map<uint64_t, std::shared_ptr<ProgramEvent>> events;
  bool Tell(const m::Message& message) {
    std::lock_guard<std::mutex> guard(sendLock);
    return lifeFd >= 0 && m::Send(lifeFd, message);
  }
  void Gone() {
    std::map<uint64_t, std::shared_ptr<ProgramEvent>> ended;
    {
      std::lock_guard<std::mutex> guard(eventsLock);
      ended.swap(events);
    }
    for (auto& entry : ended) entry.second->Stop();
    gone.Set();
    std::lock_guard<std::mutex> guard(sendLock);
    lifeFd = -1;
  }
  // The page lives as long as anyone may look at it.
  ~ProgramLink() {
    if (!clock) return;
    StopPublishingClock(clock);
    munmap(clock, kClockPageSize);
  }
  static constexpr size_t kClockPageSize = 4096;
};

// A page of shared memory that holds the machine's clock for one program;
// its file goes to the program with the answer to its attach.
SharedClockPage* NewClockPage(int* file) {
  *file = memfd_create("zarn-clock", MFD_CLOEXEC);
  if (*file < 0) return nullptr;
  void* page = MAP_FAILED;
  if (ftruncate(*file, ProgramLink::kClockPageSize) == 0)
    page = mmap(nullptr, ProgramLink::kClockPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, *file, 0);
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
};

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
  std::map<uint64_t, std::thread> threads;
  std::vector<uint64_t> finished;  // threads whose connection ended, to join
  uint64_t nextThread = 0;
  std::thread acceptor;
  bool stopping = false;
  bool stopRequested = false;
  // Set while the machine stops: waits of programs in the machine end.
  DispatcherObject stopped{DispatcherObject::Kind::NotificationEvent, 0};
  int refused = 0;

  void Accept();
  void Serve(int fd, uint64_t id);
  bool Handle(int fd, pid_t process, const m::Message& message);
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
  if (allowed && m::ReceiveTurn(fd, &first) == m::ReceiveResult::kMessage && m::KindOf(first) == m::Kind::kAttach) {
    const auto& attach = std::get<m::Attach>(first);
    if (attach.role == 0) {
      program = std::make_shared<ProgramLink>();
      program->lifeFd = fd;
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
      entry.lifeFd = fd;
      entry.link = program;
      life = true;
    }
  } else {
    allowed = false;
  }
  if (allowed) allowed = m::Send(fd, m::AttachReply{0, static_cast<uint64_t>(getpid()), {}}, clockFile);
  if (clockFile >= 0) close(clockFile);
  if (allowed) {
    for (;;) {
      m::Message message;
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
  link.sharePages = [fd](uintptr_t address, size_t pages) -> int {
    m::Message reply;
    int passed = -1;
    if (!m::Send(fd, m::SharePages{address, pages, {}}) ||
        m::ReceiveTurn(fd, &reply, &passed) != m::ReceiveResult::kMessage || m::KindOf(reply) != m::Kind::kSharePagesReply ||
        std::get<m::SharePagesReply>(reply).error != 0) {
      if (passed >= 0) close(passed);
      return -1;
    }
    return passed;
  };
  link.mapPages = [fd](int file, size_t pages, bool readOnly) -> uintptr_t {
    m::Message reply;
    if (!m::Send(fd, m::MapPages{pages, readOnly ? 1u : 0u, {}}, file) ||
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
      auto& event = program->events[value];
      if (!event) {
        std::weak_ptr<ProgramLink> weak = program;
        event = std::make_shared<ProgramEvent>(value, [weak](uint64_t h) {
          if (auto alive = weak.lock()) alive->Tell(m::EventSet{h, {}});
        });
      }
      return event;
    };
  }
  return link;
}

namespace {
const std::u16string kEventPrefix = u"event ";

// A name as the messages carry it (UTF-16LE); false when it is none.
bool DecodeName(const std::string& tail, std::u16string* name) {
  if (tail.size() % 2 || tail.empty()) return false;
  for (size_t i = 0; i < tail.size(); i += 2)
    *name += static_cast<char16_t>(static_cast<unsigned char>(tail[i]) | static_cast<unsigned char>(tail[i + 1]) << 8);
  return true;
}
}  // namespace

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
  const CallerLink link = LinkFor(fd, process);
  switch (m::KindOf(message)) {
    case m::Kind::kOpen: {
      const auto& open = std::get<m::Open>(message);
      if (open.tail.size() % 2 || open.tail.empty()) return m::Send(fd, m::OpenReply{ERROR_INVALID_NAME, 0, {}});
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
        return m::Send(fd, m::OpenReply{error ? error : static_cast<uint64_t>(ERROR_FILE_NOT_FOUND), 0, {}});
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
      return m::Send(fd, m::OpenReply{0, reinterpret_cast<uint64_t>(handle), {}});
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
            caller.AddSnapshot(reinterpret_cast<const void*>(control.out), control.tail.data() + control.inSize,
                               control.outSize);
          }
          ok = device->IoControl(static_cast<DWORD>(control.code), reinterpret_cast<LPVOID>(control.in),
                                 static_cast<DWORD>(control.inSize), reinterpret_cast<LPVOID>(control.out),
                                 static_cast<DWORD>(control.outSize), &returned, &overlapped);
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
      return m::Send(fd, reply);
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
      return m::Send(fd, m::CloseReply{closed ? 1u : 0u, closed ? 0u : static_cast<uint64_t>(ERROR_INVALID_HANDLE), {}});
    }
    case m::Kind::kOpenEvent: {
      const auto& open = std::get<m::OpenEvent>(message);
      std::u16string name;
      if (!DecodeName(open.tail, &name)) return m::Send(fd, m::OpenEventReply{ERROR_INVALID_NAME, 0, 0, {}});
      // The machine's own named event, in the machine's namespace.
      HANDLE handle = open.create ? CreateEventW(nullptr, open.manualReset != 0, open.initialState != 0, name.c_str())
                                  : OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
      const DWORD error = GetLastError();
      if (!handle) return m::Send(fd, m::OpenEventReply{error ? error : static_cast<uint64_t>(ERROR_FILE_NOT_FOUND), 0, 0, {}});
      if (!List(process, handle, kEventPrefix + name)) {
        CloseHandle(handle);
        return false;
      }
      return m::Send(fd, m::OpenEventReply{0, reinterpret_cast<uint64_t>(handle), error == ERROR_ALREADY_EXISTS ? 1u : 0u, {}});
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
      return m::Send(fd, m::SignalEventReply{done ? 1u : 0u, done ? 0u : static_cast<uint64_t>(GetLastError()), {}});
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
      if (!program || !event) return m::Send(fd, m::WaitEventReply{WAIT_FAILED, ERROR_INVALID_HANDLE, {}});
      // The wait ends too when the program goes or the machine stops.
      DispatcherObject* const objects[3] = {&event->fObject, &program->gone, &stopped};
      const WaitOutcome outcome = Dispatcher::Wait(objects, 3, false, DeadlineAfterMs(static_cast<DWORD>(wait.ms)));
      if (outcome.result == WaitResult::Timeout) return m::Send(fd, m::WaitEventReply{WAIT_TIMEOUT, 0, {}});
      if (outcome.result != WaitResult::Object || outcome.index != 0) return false;
      return m::Send(fd, m::WaitEventReply{WAIT_OBJECT_0, 0, {}});
    }
    case m::Kind::kStatus: {
      m::StatusReply reply;
      reply.tail = Status();
      return m::Send(fd, reply);
    }
    case m::Kind::kStop: {
      const bool sent = m::Send(fd, m::StopReply{});
      std::lock_guard<std::mutex> guard(lock);
      stopRequested = true;
      changed.notify_all();
      return sent;
    }
    default:
      // A reply kind from a program, or a second attach: not a request.
      std::lock_guard<std::mutex> guard(lock);
      ++refused;
      return false;
  }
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
        text += (device.rfind(kEventPrefix, 0) == 0 ? "    " : "    \\\\.\\") + Narrow(device) + " " +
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

}  // namespace platform::wdm
