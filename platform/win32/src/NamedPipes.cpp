// Named pipes of this machine: instances by name, each joined to at most
// one client at a time through a channel of two message queues.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"
#include "platform/win32/handles.h"
#include "platform/win32/pipes.h"

namespace platform {
namespace {

constexpr std::u16string_view kPathPrefix = u"\\\\.\\";
constexpr std::u16string_view kPipePrefix = u"pipe\\";

// Pipe names are case-insensitive, as the system's are.
bool StartsFolded(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// One connection: what each end wrote and not yet read, and which end has
// gone. Each end's readable event is set while it has a message or its
// peer has gone.
struct Channel {
  std::mutex lock;
  std::deque<std::string> queue[2];  // 0 to the server, 1 to the client
  bool gone[2] = {};                 // 0 the server, 1 the client
  DispatcherObject readable[2] = {DispatcherObject(DispatcherObject::Kind::NotificationEvent, 0),
                                  DispatcherObject(DispatcherObject::Kind::NotificationEvent, 0)};

  // Under the lock.
  void Update(int side) {
    if (!queue[side].empty() || gone[1 - side]) readable[side].Set();
    else readable[side].Reset();
  }
  void Leave(int side) {
    std::lock_guard<std::mutex> guard(lock);
    gone[side] = true;
    Update(1 - side);
  }
};

// Reads and writes of one end of a channel.
class PipeEnd : public FileObjectBase {
 public:
  PipeEnd(int side, bool messageType) : fSide(side), fMessageType(messageType) {}

  BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) override {
    if (read) *read = 0;
    if (toRead && !buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::shared_ptr<Channel> channel = GetChannel();
    if (!channel) {
      SetLastError(fSide == 0 ? ERROR_PIPE_NOT_CONNECTED : ERROR_BROKEN_PIPE);
      return FALSE;
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(channel->lock);
        std::deque<std::string>& queue = channel->queue[fSide];
        if (!queue.empty()) {
          std::string& next = queue.front();
          const bool messages = fMessageType && fMessageRead;
          const DWORD n = static_cast<DWORD>(std::min<size_t>(next.size(), toRead));
          std::copy(next.begin(), next.begin() + n, static_cast<char*>(buffer));
          if (read) *read = n;
          next.erase(0, n);
          const bool more = !next.empty();
          if (!more) queue.pop_front();
          channel->Update(fSide);
          if (more && messages) {
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
          }
          return TRUE;
        }
        if (channel->gone[1 - fSide]) {
          SetLastError(ERROR_BROKEN_PIPE);
          return FALSE;
        }
      }
      Dispatcher::WaitOne(&channel->readable[fSide], kNever);
    }
  }

  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) override {
    if (written) *written = 0;
    if (toWrite && !buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::shared_ptr<Channel> channel = GetChannel();
    if (!channel) {
      SetLastError(fSide == 0 ? ERROR_PIPE_NOT_CONNECTED : ERROR_NO_DATA);
      return FALSE;
    }
    std::lock_guard<std::mutex> guard(channel->lock);
    if (channel->gone[1 - fSide]) {
      SetLastError(ERROR_NO_DATA);
      return FALSE;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    std::deque<std::string>& peer = channel->queue[1 - fSide];
    if (!fMessageType && !peer.empty()) peer.back().append(bytes, toWrite);
    else peer.emplace_back(bytes, toWrite);
    channel->Update(1 - fSide);
    if (written) *written = toWrite;
    return TRUE;
  }

  bool SetReadMode(DWORD mode) {
    const bool message = (mode & PIPE_READMODE_MESSAGE) != 0;
    if (message && !fMessageType) return false;
    fMessageRead = message;
    return true;
  }
  bool MessageRead() const { return fMessageRead; }
  const char* TypeName() const override { return "NamedPipe"; }

 protected:
  virtual std::shared_ptr<Channel> GetChannel() = 0;

  const int fSide;
  const bool fMessageType;
  bool fMessageRead = false;
};

class PipeClient : public PipeEnd {
 public:
  PipeClient(std::shared_ptr<Channel> channel, bool messageType)
      : PipeEnd(1, messageType), fChannel(std::move(channel)) {}
  void OnLastHandleClosed() override { fChannel->Leave(1); }

 protected:
  std::shared_ptr<Channel> GetChannel() override { return fChannel; }

 private:
  std::shared_ptr<Channel> fChannel;
};

class PipeInstance : public PipeEnd {
 public:
  PipeInstance(std::u16string key, bool messageType, bool messageRead) : PipeEnd(0, messageType), fKey(std::move(key)) {
    SetReadMode(messageRead ? PIPE_READMODE_MESSAGE : PIPE_READMODE_BYTE);
  }
  void OnLastHandleClosed() override;

  // A client joins when the instance is free.
  std::shared_ptr<Channel> Join() {
    std::lock_guard<std::mutex> guard(fLock);
    if (fClosed || fChannel) return nullptr;
    fChannel = std::make_shared<Channel>();
    fConnected.Set();
    return fChannel;
  }
  // A client that joined before the call is an answer of its own
  // (ERROR_PIPE_CONNECTED); one that joins during the wait makes it TRUE.
  BOOL Connect() {
    {
      std::lock_guard<std::mutex> guard(fLock);
      if (fChannel) {
        std::lock_guard<std::mutex> channelGuard(fChannel->lock);
        SetLastError(fChannel->gone[1] ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED);
        return FALSE;
      }
    }
    for (;;) {
      Dispatcher::WaitOne(&fConnected, kNever);
      std::lock_guard<std::mutex> guard(fLock);
      if (fChannel) return TRUE;
    }
  }
  BOOL Disconnect() {
    std::lock_guard<std::mutex> guard(fLock);
    if (fChannel) fChannel->Leave(0);
    fChannel.reset();
    fConnected.Reset();
    return TRUE;
  }
  const std::u16string& Key() const { return fKey; }

 protected:
  std::shared_ptr<Channel> GetChannel() override {
    std::lock_guard<std::mutex> guard(fLock);
    return fChannel;
  }

 private:
  std::u16string fKey;
  std::mutex fLock;
  std::shared_ptr<Channel> fChannel;
  bool fClosed = false;
  DispatcherObject fConnected{DispatcherObject::Kind::NotificationEvent, 0};
};

struct PipeTable {
  std::mutex lock;
  struct Name {
    DWORD maxInstances = 0;
    bool messageType = false;
    std::vector<std::weak_ptr<PipeInstance>> instances;
  };
  std::map<std::u16string, Name> names;  // by folded name after "pipe\"
};

PipeTable& Pipes() {
  static auto* table = new PipeTable;
  return *table;
}

void PipeInstance::OnLastHandleClosed() {
  {
    std::lock_guard<std::mutex> guard(fLock);
    fClosed = true;
    if (fChannel) fChannel->Leave(0);
    fChannel.reset();
  }
  PipeTable& table = Pipes();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.names.find(fKey);
  if (it == table.names.end()) return;
  auto& list = it->second.instances;
  for (size_t i = 0; i < list.size();) {
    auto live = list[i].lock();
    if (!live || live.get() == this) list.erase(list.begin() + static_cast<long>(i));
    else ++i;
  }
  if (list.empty()) table.names.erase(it);
}

}  // namespace

bool IsPipeDeviceName(std::u16string_view deviceName) {
  return StartsFolded(deviceName, kPipePrefix) && deviceName.size() > kPipePrefix.size();
}

HANDLE OpenPipeClient(std::u16string_view deviceName, DWORD) {
  const std::u16string key = text::FoldCase(deviceName.substr(kPipePrefix.size()));
  std::vector<std::shared_ptr<PipeInstance>> instances;
  bool messageType = false;
  {
    PipeTable& table = Pipes();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.names.find(key);
    if (it != table.names.end()) {
      messageType = it->second.messageType;
      for (auto& weak : it->second.instances)
        if (auto live = weak.lock()) instances.push_back(live);
    }
  }
  if (instances.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  for (auto& instance : instances) {
    if (auto channel = instance->Join()) {
      SetLastError(ERROR_SUCCESS);
      return InsertHandle(std::make_shared<PipeClient>(channel, messageType));
    }
  }
  SetLastError(ERROR_PIPE_BUSY);
  return INVALID_HANDLE_VALUE;
}

}  // namespace platform

using namespace platform;

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD, DWORD,
                        LPSECURITY_ATTRIBUTES) {
  const std::u16string_view path = name ? std::u16string_view(name) : std::u16string_view();
  if (!StartsFolded(path, kPathPrefix) || !IsPipeDeviceName(path.substr(kPathPrefix.size()))) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES ||
      ((pipeMode & PIPE_READMODE_MESSAGE) && !(pipeMode & PIPE_TYPE_MESSAGE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string key = text::FoldCase(path.substr(kPathPrefix.size() + kPipePrefix.size()));
  PipeTable& table = Pipes();
  std::lock_guard<std::mutex> guard(table.lock);
  PipeTable::Name& entry = table.names[key];
  size_t live = 0;
  for (auto& weak : entry.instances) live += weak.expired() ? 0 : 1;
  if (live == 0) {
    entry.instances.clear();
    entry.maxInstances = maxInstances;
    entry.messageType = (pipeMode & PIPE_TYPE_MESSAGE) != 0;
  } else if (entry.maxInstances != PIPE_UNLIMITED_INSTANCES && live >= entry.maxInstances) {
    SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  }
  auto instance = std::make_shared<PipeInstance>(key, entry.messageType, (pipeMode & PIPE_READMODE_MESSAGE) != 0);
  entry.instances.push_back(instance);
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(instance);
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED) {
  auto instance = LookupHandleAs<PipeInstance>(pipe);
  if (!instance) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return instance->Connect();
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
  auto instance = LookupHandleAs<PipeInstance>(pipe);
  if (!instance) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return instance->Disconnect();
}

BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout) {
  auto end = LookupHandleAs<PipeEnd>(pipe);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (maxCollectionCount || collectDataTimeout || (mode && !end->SetReadMode(*mode))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL TransactNamedPipe(HANDLE pipe, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD read,
                       LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto end = LookupHandleAs<PipeEnd>(pipe);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!end->MessageRead()) {
    SetLastError(ERROR_BAD_PIPE);
    return FALSE;
  }
  DWORD written = 0;
  if (!end->Write(in, inSize, &written, overlapped)) return FALSE;
  return end->Read(out, outSize, read, overlapped);
}
