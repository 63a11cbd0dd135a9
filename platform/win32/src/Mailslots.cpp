// Mailslots of this machine, by name, and the calls that reach them or the
// serving machine's.
#include "platform/win32/mailslots.h"

#include <deque>
#include <map>
#include <mutex>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/unicode.h"

namespace platform {
namespace {

constexpr std::u16string_view kPathPrefix = u"\\\\.\\";
constexpr std::u16string_view kMailslotPrefix = u"mailslot\\";

// Mailslot names are case-insensitive, as the system's are.
bool StartsFolded(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

struct SlotTable {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<Mailslot>> slots;  // by folded name after "mailslot\"
};

SlotTable& Slots() {
  static auto* table = new SlotTable;
  return *table;
}

// The folded key of a "\\.\" device name, or empty when it is no mailslot's.
std::u16string KeyOf(std::u16string_view deviceName) {
  if (!IsMailslotDeviceName(deviceName)) return {};
  return text::FoldCase(deviceName.substr(kMailslotPrefix.size()));
}

// The writing end: each write is one message of the slot, while it lives.
class MailslotWriter : public FileObjectBase {
 public:
  explicit MailslotWriter(std::weak_ptr<Mailslot> slot) : fSlot(std::move(slot)) {}
  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) override {
    if (written) *written = 0;
    if (toWrite && !buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The mailslot went with its reader's last handle: nothing is delivered.
    auto slot = fSlot.lock();
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (!slot || !slot->Put(toWrite ? std::string(static_cast<const char*>(buffer), toWrite) : std::string(), &error)) {
      SetLastError(error);
      return FALSE;
    }
    if (written) *written = toWrite;
    return TRUE;
  }
  BOOL Read(LPVOID, DWORD, LPDWORD read, LPOVERLAPPED) override {
    if (read) *read = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const char* TypeName() const override { return "Mailslot"; }

 private:
  std::weak_ptr<Mailslot> fSlot;
};

}  // namespace

struct Mailslot::State {
  std::mutex lock;
  std::u16string key;
  DWORD maxMessageSize = 0;
  DWORD readTimeout = 0;
  std::deque<std::string> messages;
  bool closed = false;
};

Mailslot::Mailslot(std::u16string key, DWORD maxMessageSize, DWORD readTimeout) : fState(std::make_unique<State>()) {
  fState->key = std::move(key);
  fState->maxMessageSize = maxMessageSize;
  fState->readTimeout = readTimeout;
}

Mailslot::~Mailslot() = default;

void Mailslot::OnLastHandleClosed() {
  {
    std::lock_guard<std::mutex> guard(fState->lock);
    fState->closed = true;
    fState->messages.clear();
  }
  fWaiting.Reset();
  SlotTable& table = Slots();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.slots.find(fState->key);
  if (it != table.slots.end() && it->second.lock().get() == this) table.slots.erase(it);
}

bool Mailslot::Put(std::string message, DWORD* error) {
  std::lock_guard<std::mutex> guard(fState->lock);
  if (fState->closed) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (fState->maxMessageSize && message.size() > fState->maxMessageSize) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  fState->messages.push_back(std::move(message));
  fWaiting.Set();
  return true;
}

BOOL Mailslot::Take(LPVOID buffer, DWORD toRead, LPDWORD read) {
  if (read) *read = 0;
  std::lock_guard<std::mutex> guard(fState->lock);
  if (fState->messages.empty()) {
    SetLastError(ERROR_SEM_TIMEOUT);
    return FALSE;
  }
  const std::string& next = fState->messages.front();
  if (next.size() > toRead || (!buffer && !next.empty())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!next.empty()) std::copy(next.begin(), next.end(), static_cast<char*>(buffer));
  if (read) *read = static_cast<DWORD>(next.size());
  fState->messages.pop_front();
  if (fState->messages.empty()) fWaiting.Reset();
  return TRUE;
}

BOOL Mailslot::Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  const DWORD timeout = ReadTimeout();
  if (timeout) Dispatcher::WaitOne(&fWaiting, DeadlineAfterMs(timeout));
  return Take(buffer, toRead, read);
}

BOOL Mailslot::Write(LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL Mailslot::Info(DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount, DWORD* readTimeout) {
  std::lock_guard<std::mutex> guard(fState->lock);
  if (maxMessageSize) *maxMessageSize = fState->maxMessageSize;
  if (nextSize)
    *nextSize = fState->messages.empty() ? MAILSLOT_NO_MESSAGE : static_cast<DWORD>(fState->messages.front().size());
  if (messageCount) *messageCount = static_cast<DWORD>(fState->messages.size());
  if (readTimeout) *readTimeout = fState->readTimeout;
  return TRUE;
}

BOOL Mailslot::SetTimeout(DWORD readTimeout) {
  std::lock_guard<std::mutex> guard(fState->lock);
  fState->readTimeout = readTimeout;
  return TRUE;
}

DWORD Mailslot::ReadTimeout() {
  std::lock_guard<std::mutex> guard(fState->lock);
  return fState->readTimeout;
}

bool IsMailslotDeviceName(std::u16string_view deviceName) {
  return StartsFolded(deviceName, kMailslotPrefix) && deviceName.size() > kMailslotPrefix.size();
}

HANDLE OpenMailslotForWriting(std::u16string_view deviceName) {
  if (machine::NamedEventsAreTheMachines()) {
    HANDLE handle = machine::OpenMachineMailslot(std::u16string(kPathPrefix) + std::u16string(deviceName), false, 0, 0);
    return handle ? handle : INVALID_HANDLE_VALUE;
  }
  const std::u16string key = KeyOf(deviceName);
  std::shared_ptr<Mailslot> slot;
  {
    SlotTable& table = Slots();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.slots.find(key);
    if (it != table.slots.end()) slot = it->second.lock();
  }
  if (!slot) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<MailslotWriter>(slot));
}

}  // namespace platform

using namespace platform;

HANDLE CreateMailslotW(LPCWSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES) {
  const std::u16string_view path = name ? std::u16string_view(name) : std::u16string_view();
  if (!StartsFolded(path, kPathPrefix) || !IsMailslotDeviceName(path.substr(kPathPrefix.size()))) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (machine::NamedEventsAreTheMachines()) {
    HANDLE handle = machine::OpenMachineMailslot(path, true, maxMessageSize, readTimeout);
    return handle ? handle : INVALID_HANDLE_VALUE;
  }
  const std::u16string key = KeyOf(path.substr(kPathPrefix.size()));
  SlotTable& table = Slots();
  std::lock_guard<std::mutex> guard(table.lock);
  auto& entry = table.slots[key];
  if (entry.lock()) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  auto slot = std::make_shared<Mailslot>(key, maxMessageSize, readTimeout);
  entry = slot;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(slot);
}

HANDLE CreateMailslotA(LPCSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES attributes) {
  if (!name) return CreateMailslotW(nullptr, maxMessageSize, readTimeout, attributes);
  const std::u16string wide = text::Utf8ToUtf16(name);
  return CreateMailslotW(wide.c_str(), maxMessageSize, readTimeout, attributes);
}

BOOL GetMailslotInfo(HANDLE mailslot, LPDWORD maxMessageSize, LPDWORD nextSize, LPDWORD messageCount,
                     LPDWORD readTimeout) {
  auto slot = LookupHandleAs<MailslotFile>(mailslot);
  if (!slot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return slot->Info(maxMessageSize, nextSize, messageCount, readTimeout);
}

BOOL SetMailslotInfo(HANDLE mailslot, DWORD readTimeout) {
  auto slot = LookupHandleAs<MailslotFile>(mailslot);
  if (!slot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return slot->SetTimeout(readTimeout);
}
