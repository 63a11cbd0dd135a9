// The connections of an attached program and the device object behind a
// handle it opened on the serving machine.
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_turn.h"
#include "platform/win32/shared_clock.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/win32/errors.h"
#include "platform/win32/fault_recovery.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/sync.h"

namespace platform::machine {
namespace {

struct LinkState {
  std::mutex lock;
  bool tried = false;
  int life = -1;
  pid_t machine = 0;
  std::atomic<bool> lost{false};
  // Held while the life connection's reader takes a message and delivers
  // it: with it held and nothing unread, everything sent is delivered.
  std::mutex delivering;
};

LinkState& Link() {
  static auto* state = new LinkState;
  return *state;
}

std::string ProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A connection to the machine serving the root, of this user; -1 when none.
int Connect(pid_t* machine) {
  const std::string path = SocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    // A socket served by another user is not this program's machine.
    close(fd);
    return -1;
  }
  if (machine) *machine = peer.pid;
  return fd;
}

// Sends the attach of a role and reads the machine's answer; a program's
// life gets the page of the machine's clock with it (`clock`).
// A thread's connection passes its turn page (`turns`) with the attach.
bool SendAttach(int fd, uint64_t role, int* clock = nullptr, int turns = -1) {
  machine::Attach attach;
  attach.version = kProtocolVersion;
  attach.role = role;
  if (role == 0) attach.tail = ProgramName();
  Message reply;
  int passed = -1;
  const bool attached = Send(fd, attach, turns) && ReceiveTurn(fd, &reply, &passed) == ReceiveResult::kMessage &&
                        KindOf(reply) == Kind::kAttachReply && std::get<AttachReply>(reply).error == 0;
  if (attached && clock) {
    *clock = passed;
  } else if (passed >= 0) {
    close(passed);
  }
  return attached;
}

// The program's clock is the machine's from now on.
void FollowMachineClock(int file) {
  if (file < 0) return;
  void* page = mmap(nullptr, sizeof(SharedClockPage), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  close(file);
  if (page != MAP_FAILED) FollowSharedClock(static_cast<SharedClockPage*>(page));
}

// This thread's connection, made on first use, and its turn page: the
// requests and their answers pass through the page, the socket carries
// what does not fit and tells either side of the other's end.
struct ThreadLink {
  int fd = -1;
  TurnPage* turns = nullptr;
  uint32_t answersSeen = 0;
  // Kept out of line: a program's static destructors may still make
  // requests after this thread's link was destroyed at exit, so the
  // destructor's resets must stay (a connection is then made afresh).
  __attribute__((noinline)) void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (turns) {
      CloseTurns(*turns);
      UnmapTurnPage(turns);
    }
    turns = nullptr;
    answersSeen = 0;
  }
  ~ThreadLink() { Close(); }
};
thread_local ThreadLink tLink;

int ThreadConnection() {
  if (tLink.fd >= 0) return tLink.fd;
  if (Link().lost || !AttachToServingMachine()) return -1;
  const int fd = Connect(nullptr);
  int file = -1;
  TurnPage* turns = fd >= 0 ? NewTurnPage(&file) : nullptr;
  const bool attached = turns && SendAttach(fd, 1, nullptr, file);
  if (file >= 0) close(file);
  if (!attached) {
    if (fd >= 0) close(fd);
    UnmapTurnPage(turns);
    Link().lost = true;
    return -1;
  }
  tLink.fd = fd;
  tLink.turns = turns;
  tLink.answersSeen = 0;
  return fd;
}

// A moment in which pages of this program move to a memory file of their
// own: a thread writing them meanwhile faults, waits until they are back
// and writes again, into the moved pages.
std::atomic<uintptr_t> gMovingStart{0};
std::atomic<uintptr_t> gMovingEnd{0};
struct sigaction gPreviousSegv;

void OnMovingFault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t start = gMovingStart.load();
  if (start && address >= start && address < gMovingEnd.load()) {
    while (gMovingStart.load() == start) sched_yield();
    return;
  }
  if (gPreviousSegv.sa_flags & SA_SIGINFO) {
    if (gPreviousSegv.sa_sigaction) return gPreviousSegv.sa_sigaction(signal, info, context);
  } else if (gPreviousSegv.sa_handler != SIG_DFL && gPreviousSegv.sa_handler != SIG_IGN) {
    return gPreviousSegv.sa_handler(signal);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
}

// The pages move whole: the copy reads every byte of them, also around the
// buffers the program's allocator placed on them, which the address
// sanitizer would take for overflows of those buffers, and while other
// threads of the program may be writing them: a write there faults until
// the pages are back (OnMovingFault) and is then made into the moved
// pages, which the thread sanitizer cannot see.
__attribute__((no_sanitize_address, no_sanitize_thread)) void CopyWholePages(void* to, const void* from, size_t length) {
  auto* out = static_cast<uint64_t*>(to);
  const auto* in = static_cast<const volatile uint64_t*>(from);
  for (size_t i = 0; i < length / sizeof(uint64_t); ++i) out[i] = in[i];
}

// The pages from `address` shared through a memory file, their contents
// kept; the file, or -1 when they cannot be (not this program's, or on
// this thread's own stack, which keeps running while they move).
int SharePages(uintptr_t address, size_t pages) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = pages * page;
  if (!pages || address % page || length / page != pages) return -1;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* stack = nullptr;
    size_t stackSize = 0;
    pthread_attr_getstack(&attributes, &stack, &stackSize);
    pthread_attr_destroy(&attributes);
    const auto low = reinterpret_cast<uintptr_t>(stack);
    if (address < low + stackSize && address + length > low) return -1;
  }
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnMovingFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &gPreviousSegv);
  });
  // Sealed at its size: the machine maps only a file that cannot shrink
  // under it.
  const int fd = NewSealedMemoryFile("zarn-shared-pages", length);
  if (fd < 0) return -1;
  void* copy = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (copy == MAP_FAILED) {
    close(fd);
    return -1;
  }
  static std::mutex moving;
  std::lock_guard<std::mutex> one(moving);
  auto* at = reinterpret_cast<void*>(address);
  gMovingEnd = address + length;
  gMovingStart = address;
  bool moved = false;
  if (mprotect(at, length, PROT_READ) == 0) {
    CopyWholePages(copy, at, length);
    moved = mmap(at, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    if (!moved) mprotect(at, length, PROT_READ | PROT_WRITE);
  }
  gMovingStart = 0;
  munmap(copy, length);
  if (!moved) {
    close(fd);
    return -1;
  }
  return fd;
}

// Answers what the machine asks inside a request; false when the
// connection failed.
bool AnswerMachine(int fd, const Message& question, int passed) {
  if (KindOf(question) == Kind::kSharePages) {
    const auto& share = std::get<machine::SharePages>(question);
    const int file = SharePages(static_cast<uintptr_t>(share.address), static_cast<size_t>(share.pages));
    const bool sent = Send(fd, SharePagesReply{file < 0 ? 1u : 0u, {}}, file);
    if (file >= 0) close(file);
    return sent;
  }
  const auto& map = std::get<MapPages>(question);
  const size_t length = static_cast<size_t>(map.pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* base = passed >= 0 && map.pages
                   ? mmap(nullptr, length, map.readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, passed, 0)
                   : MAP_FAILED;
  if (passed >= 0) close(passed);
  return Send(fd, base == MAP_FAILED ? MapPagesReply{1, 0, {}}
                                     : MapPagesReply{0, reinterpret_cast<uint64_t>(base), {}});
}

// One request and its reply on this thread's connection; false (the
// machine lost) when the machine went away meanwhile.
bool Exchange(const Message& request, Message* reply) {
  const int fd = ThreadConnection();
  if (fd >= 0 && PutTurn(tLink.turns->requests, fd, request)) {
    for (;;) {
      int passed = -1;
      if (TakeTurn(*tLink.turns, tLink.turns->answers, &tLink.answersSeen, fd, kTurnAnswerLookoutUs, reply,
                   &passed) != TurnResult::kMessage)
        break;
      const Kind kind = KindOf(*reply);
      if (kind != Kind::kSharePages && kind != Kind::kMapPages) {
        if (passed >= 0) close(passed);
        return true;
      }
      // The machine waits for this answer on the socket.
      if (!AnswerMachine(fd, *reply, passed)) break;
    }
  }
  tLink.Close();
  Link().lost = true;
  SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  return false;
}

// The program's own memory, copied without faulting: a bad pointer answers
// false as the kernel's probes would. No system call on good memory.
bool ReadOwn(void* to, const void* from, size_t length) { return CopyRecovering(to, from, length); }

bool WriteOwn(void* to, const void* from, size_t length) { return CopyRecovering(to, from, length); }

// What the driver wrote into a METHOD_NEITHER request's output buffer, put
// where the program has it: records of (offset into the buffer, length,
// each 32-bit little-endian; the bytes). False when a record does not fit
// the buffer or the buffer faulted.
bool ApplyWrittenOutput(char* out, size_t outSize, const std::string& records) {
  size_t at = 0;
  auto word = [&](size_t from) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(records[from + k])) << (8 * k);
    return static_cast<size_t>(value);
  };
  while (at < records.size()) {
    if (records.size() - at < 8) return false;
    const size_t offset = word(at), length = word(at + 4);
    at += 8;
    if (offset > outSize || length > outSize - offset || length > records.size() - at) return false;
    if (!WriteOwn(out + offset, records.data() + at, length)) return false;
    at += length;
  }
  return true;
}

class RemoteDeviceFile : public FileObjectBase {
 public:
  explicit RemoteDeviceFile(uint64_t handle) : fHandle(handle) {}

  BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                 LPOVERLAPPED overlapped) override {
    Control request;
    request.handle = fHandle;
    request.code = code;
    request.in = reinterpret_cast<uint64_t>(in);
    request.inSize = inSize;
    request.out = reinterpret_cast<uint64_t>(out);
    request.outSize = outSize;
    const DWORD method = code & 3u;
    if (method == 3u && (in || !inSize) && (out || !outSize) && inSize + outSize > 0 && inSize <= kSnapshotLimit &&
        outSize <= kSnapshotLimit) {
      // Both buffers as they are now, and the output checked writable: the
      // driver reads them from the request and what it writes to the output
      // comes back with the answer. A buffer that cannot be read, or an
      // output that cannot be written, leaves the request without them (the
      // driver finds out in the program's memory).
      request.tail.resize(inSize + outSize);
      if (!ReadOwn(request.tail.data(), in, inSize) || !ReadOwn(request.tail.data() + inSize, out, outSize) ||
          !TouchRecovering(out, outSize, true))
        request.tail.clear();
    }
    if (method != 3u) {
      // Buffered and direct requests carry their bytes; a buffer the
      // program cannot read is refused here, as the I/O manager refuses it.
      const bool inDirect = method == 1u;
      if (inSize > kMaxTransfer || outSize > kMaxTransfer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      request.tail.resize(inSize + (inDirect ? outSize : 0));
      if (!ReadOwn(request.tail.data(), in, inSize) ||
          (inDirect && !ReadOwn(request.tail.data() + inSize, out, outSize))) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
      }
    }
    Message answer;
    if (!Exchange(request, &answer) || KindOf(answer) != Kind::kControlReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    const auto& reply = std::get<ControlReply>(answer);
    if (method == 3u) {
      if (!ApplyWrittenOutput(static_cast<char*>(out), outSize, reply.tail)) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
      }
    } else if (!reply.tail.empty() &&
               (reply.tail.size() > outSize || !WriteOwn(out, reply.tail.data(), reply.tail.size()))) {
      SetLastError(ERROR_NOACCESS);
      return FALSE;
    }
    if (overlapped) {
      overlapped->Internal = static_cast<ULONG_PTR>(reply.status);
      overlapped->InternalHigh = static_cast<ULONG_PTR>(reply.returned);
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
    if (returned && (reply.result || reply.error == ERROR_MORE_DATA)) *returned = static_cast<DWORD>(reply.returned);
    SetLastError(static_cast<DWORD>(reply.error));
    return reply.result ? TRUE : FALSE;
  }

  BOOL Read(LPVOID, DWORD, LPDWORD, LPOVERLAPPED) override {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  BOOL Write(LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) override {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }

  void OnLastHandleClosed() override {
    Message answer;
    if (!Link().lost) Exchange(Close{fHandle, {}}, &answer);
  }

 private:
  uint64_t fHandle;
};

std::mutex gSinkLock;
WindowMessageSink gSink;

WindowMessageSink Sink() {
  std::lock_guard<std::mutex> guard(gSinkLock);
  return gSink;
}

// A post goes to the window layer at once; a send (and the question whether
// a window is one) runs on a thread of its own, which answers the machine on
// its own connection while this one keeps reading.
void DeliverWindowMessage(const WindowMessage& message) {
  const WindowMessageSink sink = Sink();
  if (message.id == 0) {
    if (sink.post) sink.post(message.hwnd, static_cast<UINT>(message.message), message.wParam, message.lParam);
    return;
  }
  std::thread([sink, message] {
    uint64_t result = 0;
    bool delivered = false;
    if (message.mode == 3) {
      std::u16string className, title;
      const bool hasClass = (message.wParam & 1) != 0, hasTitle = (message.wParam & 2) != 0;
      const size_t units = message.tail.size() / 2;
      const size_t classUnits = message.lParam < units ? static_cast<size_t>(message.lParam) : units;
      for (size_t i = 0; i < units; ++i) {
        const char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(message.tail[2 * i]) |
                                                    static_cast<uint8_t>(message.tail[2 * i + 1]) << 8);
        (i < classUnits ? className : title) += unit;
      }
      result = sink.find ? sink.find(hasClass ? className.c_str() : nullptr, hasTitle ? title.c_str() : nullptr) : 0;
      delivered = result != 0;
    } else if (message.mode == 2)
      delivered = sink.isWindow && sink.isWindow(message.hwnd);
    else
      delivered = sink.send &&
                  sink.send(message.hwnd, static_cast<UINT>(message.message), message.wParam, message.lParam, &result);
    Message answer;
    Exchange(WindowAnswer{message.id, result, delivered ? 1u : 0u, {}}, &answer);
  }).detach();
}

// Never destroyed: the life connection's reader may deliver while the
// program's statics go.
struct MidiSink {
  std::mutex lock;
  std::function<void(uint64_t, const std::string&)> take;
};
MidiSink& TheMidiSink() {
  static auto* sink = new MidiSink;
  return *sink;
}

void DeliverMidiInput(const MidiInput& input) {
  std::function<void(uint64_t, const std::string&)> take;
  {
    std::lock_guard<std::mutex> guard(TheMidiSink().lock);
    take = TheMidiSink().take;
  }
  if (take) take(input.handle, input.tail);
}

}  // namespace

bool AttachToServingMachine() {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  if (link.life >= 0) return !link.lost;
  if (link.tried) return false;
  link.tried = true;
  pid_t machine = 0;
  const int fd = Connect(&machine);
  if (fd < 0) return false;
  // The machine reads and writes this program's memory for its drivers.
  prctl(PR_SET_PTRACER, static_cast<unsigned long>(machine), 0, 0, 0);
  int clock = -1;
  if (!SendAttach(fd, 0, &clock)) {
    close(fd);
    return false;
  }
  FollowMachineClock(clock);
  link.life = fd;
  link.machine = machine;
  // What the machine says on its own: events the kernel set, mappings it
  // took back; its end is the machine's.
  std::thread([fd] {
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      std::lock_guard<std::mutex> delivering(Link().delivering);
      Message message;
      if (Receive(fd, &message) != ReceiveResult::kMessage) break;
      if (KindOf(message) == Kind::kEventSet)
        SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::get<EventSet>(message).handle)));
      else if (KindOf(message) == Kind::kUnmap)
        munmap(reinterpret_cast<void*>(std::get<machine::Unmap>(message).address),
               static_cast<size_t>(std::get<machine::Unmap>(message).length));
      else if (KindOf(message) == Kind::kClockMoved)
        WakeForSharedClock();
      else if (KindOf(message) == Kind::kWindowMessage)
        DeliverWindowMessage(std::get<WindowMessage>(message));
      else if (KindOf(message) == Kind::kMidiInput)
        DeliverMidiInput(std::get<MidiInput>(message));
    }
    Link().lost = true;
  }).detach();
  return true;
}

pid_t ServingMachineProcess() {
  std::lock_guard<std::mutex> guard(Link().lock);
  return Link().life >= 0 ? Link().machine : 0;
}

bool MachineLost() { return Link().lost; }

void CatchUpMachineMessages() {
  const int fd = Link().life;
  if (fd < 0 || Link().lost) return;
  // Bounded: a machine that keeps sending cannot hold the caller for ever.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    {
      std::lock_guard<std::mutex> delivering(Link().delivering);
      int unread = 0;
      if (ioctl(fd, FIONREAD, &unread) < 0 || unread == 0) return;
    }
    if (Link().lost || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::yield();
  }
}

std::shared_ptr<FileObjectBase> OpenMachineDevice(std::u16string_view name, DWORD access, DWORD flags) {
  Open open;
  open.access = access;
  open.flags = flags;
  for (char16_t c : name) {
    open.tail += static_cast<char>(c & 0xff);
    open.tail += static_cast<char>(c >> 8);
  }
  if (open.tail.size() > Open::kTailLimit) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  Message answer;
  if (!Exchange(open, &answer)) return nullptr;
  if (KindOf(answer) != Kind::kOpenReply) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  const auto& reply = std::get<OpenReply>(answer);
  if (reply.error) {
    SetLastError(static_cast<DWORD>(reply.error));
    return nullptr;
  }
  return std::make_shared<RemoteDeviceFile>(reply.handle);
}

namespace {

// Tail of a name as the messages carry it: UTF-16LE.
std::string NameTail(std::u16string_view name) {
  std::string tail;
  for (char16_t c : name) {
    tail += static_cast<char>(c & 0xff);
    tail += static_cast<char>(c >> 8);
  }
  return tail;
}

class RemoteEvent : public MachineEvent {
 public:
  explicit RemoteEvent(uint64_t handle) : fHandle(handle) {}

  DWORD WaitInMachine(DWORD ms) override {
    Message answer;
    if (!Exchange(WaitEvent{fHandle, ms, {}}, &answer) || KindOf(answer) != Kind::kWaitEventReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return WAIT_FAILED;
    }
    const auto& reply = std::get<WaitEventReply>(answer);
    if (reply.error) SetLastError(static_cast<DWORD>(reply.error));
    return static_cast<DWORD>(reply.result);
  }

  BOOL Signal(int operation) override {
    Message answer;
    if (!Exchange(SignalEvent{fHandle, static_cast<uint64_t>(operation), {}}, &answer) ||
        KindOf(answer) != Kind::kSignalEventReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    const auto& reply = std::get<SignalEventReply>(answer);
    if (!reply.result) SetLastError(static_cast<DWORD>(reply.error));
    return reply.result ? TRUE : FALSE;
  }

  void OnLastHandleClosed() override {
    Message answer;
    if (!Link().lost) Exchange(Close{fHandle, {}}, &answer);
  }

 private:
  uint64_t fHandle;
};

}  // namespace

bool NamedEventsAreTheMachines() { return !BootsItsOwnMachine() && AttachToServingMachine(); }

HANDLE OpenMachineEvent(std::u16string_view name, bool create, bool manualReset, bool initialState) {
  OpenEvent open{create ? 1u : 0u, manualReset ? 1u : 0u, initialState ? 1u : 0u, NameTail(name)};
  if (open.tail.size() > OpenEvent::kTailLimit) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  Message answer;
  if (!Exchange(open, &answer)) return nullptr;
  if (KindOf(answer) != Kind::kOpenEventReply) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  const auto& reply = std::get<OpenEventReply>(answer);
  if (reply.error) {
    SetLastError(static_cast<DWORD>(reply.error));
    return nullptr;
  }
  HANDLE handle = InsertHandle(std::make_shared<RemoteEvent>(reply.handle));
  SetLastError(reply.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

namespace {

class RemoteMailslot : public MailslotFile {
 public:
  explicit RemoteMailslot(uint64_t handle) : fHandle(handle) {}

  BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) override {
    if (read) *read = 0;
    Message answer;
    if (!Exchange(MailslotRead{fHandle, toRead, {}}, &answer) || KindOf(answer) != Kind::kMailslotReadReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    const auto& reply = std::get<MailslotReadReply>(answer);
    if (!reply.result) {
      SetLastError(static_cast<DWORD>(reply.error));
      return FALSE;
    }
    if (reply.tail.size() > toRead || !WriteOwn(buffer, reply.tail.data(), reply.tail.size())) {
      SetLastError(ERROR_NOACCESS);
      return FALSE;
    }
    if (read) *read = static_cast<DWORD>(reply.tail.size());
    return TRUE;
  }

  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) override {
    if (written) *written = 0;
    MailslotWrite request;
    request.handle = fHandle;
    if (toWrite > kMaxMailslotMessage) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    request.tail.resize(toWrite);
    if (!ReadOwn(request.tail.data(), buffer, toWrite)) {
      SetLastError(ERROR_NOACCESS);
      return FALSE;
    }
    Message answer;
    if (!Exchange(request, &answer) || KindOf(answer) != Kind::kMailslotWriteReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    const auto& reply = std::get<MailslotWriteReply>(answer);
    if (!reply.result) {
      SetLastError(static_cast<DWORD>(reply.error));
      return FALSE;
    }
    if (written) *written = static_cast<DWORD>(reply.written);
    return TRUE;
  }

  BOOL Info(DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount, DWORD* readTimeout) override {
    return Ask(MailslotInfo{fHandle, 0, 0, {}}, maxMessageSize, nextSize, messageCount, readTimeout);
  }
  BOOL SetTimeout(DWORD readTimeout) override {
    return Ask(MailslotInfo{fHandle, 1, readTimeout, {}}, nullptr, nullptr, nullptr, nullptr);
  }

  void OnLastHandleClosed() override {
    Message answer;
    if (!Link().lost) Exchange(Close{fHandle, {}}, &answer);
  }
  const char* TypeName() const override { return "Mailslot"; }

 private:
  BOOL Ask(const MailslotInfo& request, DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount,
           DWORD* readTimeout) {
    Message answer;
    if (!Exchange(request, &answer) || KindOf(answer) != Kind::kMailslotInfoReply) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    const auto& reply = std::get<MailslotInfoReply>(answer);
    if (!reply.result) {
      SetLastError(static_cast<DWORD>(reply.error));
      return FALSE;
    }
    if (maxMessageSize) *maxMessageSize = static_cast<DWORD>(reply.maxMessageSize);
    if (nextSize) *nextSize = static_cast<DWORD>(reply.nextSize);
    if (messageCount) *messageCount = static_cast<DWORD>(reply.count);
    if (readTimeout) *readTimeout = static_cast<DWORD>(reply.readTimeout);
    return TRUE;
  }

  uint64_t fHandle;
};

}  // namespace

HANDLE OpenMachineMailslot(std::u16string_view path, bool create, DWORD maxMessageSize, DWORD readTimeout) {
  OpenMailslot open{create ? 1u : 0u, maxMessageSize, readTimeout, NameTail(path)};
  if (open.tail.size() > OpenMailslot::kTailLimit) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  Message answer;
  if (!Exchange(open, &answer)) return nullptr;
  if (KindOf(answer) != Kind::kOpenMailslotReply) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  const auto& reply = std::get<OpenMailslotReply>(answer);
  if (reply.error) {
    SetLastError(static_cast<DWORD>(reply.error));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<RemoteMailslot>(reply.handle));
}

UINT MachineMessageNumber(std::u16string_view name) {
  RegisterMessage request;
  request.tail = NameTail(name);
  if (request.tail.size() > RegisterMessage::kTailLimit) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Message answer;
  if (!Exchange(request, &answer) || KindOf(answer) != Kind::kRegisterMessageReply) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return 0;
  }
  const auto& reply = std::get<RegisterMessageReply>(answer);
  if (reply.error) SetLastError(static_cast<DWORD>(reply.error));
  return static_cast<UINT>(reply.number);
}

namespace {
std::atomic<LocalBroadcast> gLocalBroadcast{nullptr};
}

void SetLocalBroadcast(LocalBroadcast post) { gLocalBroadcast.store(post); }

void DeliverLocalBroadcast(UINT message, uint64_t wParam, uint64_t lParam) {
  if (LocalBroadcast post = gLocalBroadcast.load()) post(message, wParam, lParam);
}

void SetWindowMessageSink(WindowMessageSink sink) {
  std::lock_guard<std::mutex> guard(gSinkLock);
  gSink = std::move(sink);
}

uint64_t WindowHandleBase() {
  static std::once_flag asked;
  static uint64_t base = 0;
  std::call_once(asked, [] {
    Message answer;
    if (NamedEventsAreTheMachines() && Exchange(WindowBase{}, &answer) && KindOf(answer) == Kind::kWindowBaseReply)
      base = std::get<WindowBaseReply>(answer).base;
  });
  return base;
}

uint64_t FindMachineWindow(const char16_t* className, const char16_t* title) {
  std::string tail;
  auto add = [&](const char16_t* text) {
    for (const char16_t* c = text; c && *c; ++c) {
      tail += static_cast<char>(*c & 0xFF);
      tail += static_cast<char>(*c >> 8);
    }
  };
  add(className);
  const uint64_t classUnits = tail.size() / 2;
  add(title);
  if (tail.size() > FindWindow::kTailLimit) return 0;
  Message answer;
  if (!Exchange(FindWindow{className ? 1u : 0u, title ? 1u : 0u, classUnits, tail}, &answer) ||
      KindOf(answer) != Kind::kFindWindowReply)
    return 0;
  return std::get<FindWindowReply>(answer).hwnd;
}

bool MessageToMachineWindow(uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam, int mode,
                            uint64_t* result) {
  Message answer;
  if (!Exchange(PostWindow{hwnd, message, wParam, lParam, static_cast<uint64_t>(mode), {}}, &answer) ||
      KindOf(answer) != Kind::kPostWindowReply) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return false;
  }
  const auto& reply = std::get<PostWindowReply>(answer);
  if (reply.error) {
    SetLastError(static_cast<DWORD>(reply.error));
    return false;
  }
  if (result) *result = reply.result;
  return true;
}

bool MidiPortsAreTheMachines() { return NamedEventsAreTheMachines(); }

namespace {
constexpr uint32_t kMidiNoDriver = 6;  // MMSYSERR_NODRIVER
}

bool MachineMidiPorts(bool input, std::vector<MachineMidiPort>* ports) {
  ports->clear();
  Message answer;
  if (!Exchange(MidiPorts{input ? 1u : 0u, {}}, &answer)) return false;
  if (KindOf(answer) == Kind::kUnserved) return true;
  if (KindOf(answer) != Kind::kMidiPortsReply) return false;
  // One record a port: id, the name's length, the name.
  const std::string& tail = std::get<MidiPortsReply>(answer).tail;
  size_t at = 0;
  while (at + 9 <= tail.size()) {
    MachineMidiPort port;
    for (int k = 0; k < 8; ++k) port.id |= static_cast<uint64_t>(static_cast<uint8_t>(tail[at + k])) << (8 * k);
    const size_t length = static_cast<uint8_t>(tail[at + 8]);
    at += 9;
    if (at + length > tail.size()) break;
    port.name = tail.substr(at, length);
    at += length;
    ports->push_back(std::move(port));
  }
  return true;
}

uint64_t OpenMachineMidiPort(bool input, uint64_t port, uint32_t* result) {
  Message answer;
  if (!Exchange(MidiOpen{input ? 1u : 0u, port, {}}, &answer) || KindOf(answer) != Kind::kMidiOpenReply) {
    *result = kMidiNoDriver;
    return 0;
  }
  const auto& reply = std::get<MidiOpenReply>(answer);
  *result = static_cast<uint32_t>(reply.error);
  return reply.error ? 0 : reply.handle;
}

uint32_t WriteMachineMidiPort(uint64_t handle, const uint8_t* bytes, size_t length) {
  if (length > MidiOut::kTailLimit) return 11;  // MMSYSERR_INVALPARAM
  MidiOut request;
  request.handle = handle;
  request.tail.assign(reinterpret_cast<const char*>(bytes), length);
  Message answer;
  if (!Exchange(request, &answer) || KindOf(answer) != Kind::kMidiOutReply) return kMidiNoDriver;
  return static_cast<uint32_t>(std::get<MidiOutReply>(answer).result);
}

bool MachineKsFilters(std::string* records) {
  records->clear();
  if (!NamedEventsAreTheMachines()) return false;
  Message answer;
  if (!Exchange(KsFilters{}, &answer)) return false;
  if (KindOf(answer) == Kind::kUnserved) return true;
  if (KindOf(answer) != Kind::kKsFiltersReply) return false;
  *records = std::get<KsFiltersReply>(answer).tail;
  return true;
}

void CloseMachineMidiPort(uint64_t handle) {
  Message answer;
  if (!Link().lost) Exchange(Close{handle, {}}, &answer);
}

void SetMachineMidiInput(std::function<void(uint64_t handle, const std::string& bytes)> sink) {
  std::lock_guard<std::mutex> guard(TheMidiSink().lock);
  TheMidiSink().take = std::move(sink);
}

namespace {

bool AskTheMachine(const Message& request, Message* reply, std::string* error) {
  const int fd = Connect(nullptr);
  if (fd < 0) {
    if (error) *error = "no machine serves " + SocketPath();
    return false;
  }
  machine::Attach attach;
  attach.version = kProtocolVersion;
  attach.role = 2;
  Message answer;
  const bool ok = Send(fd, attach) && Receive(fd, &answer) == ReceiveResult::kMessage && Send(fd, request) &&
                  Receive(fd, reply) == ReceiveResult::kMessage;
  close(fd);
  if (!ok && error) *error = "the machine did not answer";
  return ok;
}

}  // namespace

bool QueryMachineStatus(std::string* text) {
  Message reply;
  std::string error;
  if (!AskTheMachine(Status{}, &reply, &error) || KindOf(reply) != Kind::kStatusReply) {
    *text = error;
    return false;
  }
  *text = std::get<StatusReply>(reply).tail;
  return true;
}

bool RequestMachineStop(std::string* error) {
  Message reply;
  return AskTheMachine(Stop{}, &reply, error) && KindOf(reply) == Kind::kStopReply;
}

}  // namespace platform::machine
