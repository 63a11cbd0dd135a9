#include "platform/win32/services.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

struct SC_HANDLE__ {
  DWORD access;
};

namespace platform {
namespace {

// avahi-daemon's own local socket: a connection is accepted only while the
// daemon runs.
constexpr const char kAvahiSocket[] = "/run/avahi-daemon/socket";

struct ServiceEntry {
  std::u16string name;
  std::u16string displayName;
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  ServiceStateSource source;
  DWORD pinned = 0;
};

struct ServiceTable {
  std::mutex mutex;
  std::vector<ServiceEntry> entries;
  std::set<SC_HANDLE> handles;

  ServiceTable() { Reset(); }
  void Reset() {
    entries.clear();
    entries.push_back({kZeroConfServiceName, u"ZARN ZeroConf Service", SERVICE_WIN32_OWN_PROCESS,
                       &ZeroConfDaemonState, 0});
  }
  ServiceEntry* Find(std::u16string_view name) {
    const std::u16string folded = text::FoldCase(name);
    for (ServiceEntry& entry : entries)
      if (text::FoldCase(entry.name) == folded) return &entry;
    return nullptr;
  }
};

ServiceTable& Table() {
  static ServiceTable table;
  return table;
}

bool IsLocalMachine(LPCWSTR name) {
  if (!name || !*name) return true;
  std::u16string_view n(name);
  while (!n.empty() && n.front() == u'\\') n.remove_prefix(1);
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  return text::EqualsNoCase(n, u"localhost") || n == u"." || n == u"127.0.0.1" ||
         text::EqualsNoCase(n, text::Utf8ToUtf16(host));
}

size_t TextBytes(const std::u16string& text) { return (text.size() + 1) * sizeof(WCHAR); }

}  // namespace

void InstallService(std::u16string_view name, std::u16string_view displayName, DWORD serviceType,
                    ServiceStateSource state) {
  ServiceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  ServiceEntry entry{std::u16string(name), std::u16string(displayName), serviceType, std::move(state), 0};
  if (ServiceEntry* existing = table.Find(name)) *existing = std::move(entry);
  else table.entries.push_back(std::move(entry));
}

bool RemoveService(std::u16string_view name) {
  ServiceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  ServiceEntry* entry = table.Find(name);
  if (!entry) return false;
  table.entries.erase(table.entries.begin() + (entry - table.entries.data()));
  return true;
}

bool PinServiceState(std::u16string_view name, DWORD state) {
  ServiceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  ServiceEntry* entry = table.Find(name);
  if (!entry) return false;
  entry->pinned = state;
  return true;
}

void ResetServiceTable() {
  ServiceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.Reset();
}

DWORD ZeroConfDaemonState() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SERVICE_STOPPED;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, kAvahiSocket, sizeof(kAvahiSocket));
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answers ? SERVICE_RUNNING : SERVICE_STOPPED;
}

}  // namespace platform

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  if (!platform::IsLocalMachine(machineName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (databaseName && *databaseName && !platform::text::EqualsNoCase(databaseName, SERVICES_ACTIVE_DATABASEW)) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto* handle = new SC_HANDLE__{desiredAccess};
  platform::ServiceTable& table = platform::Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.handles.insert(handle);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  platform::ServiceTable& table = platform::Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (!handle || !table.handles.erase(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState, LPENUM_SERVICE_STATUSW services,
                         DWORD bufferSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle) {
  platform::ServiceTable& table = platform::Table();
  std::vector<platform::ServiceEntry> entries;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!manager || !table.handles.count(manager)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!(manager->access & SC_MANAGER_ENUMERATE_SERVICE)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (!bytesNeeded || !servicesReturned || (serviceType & (SERVICE_WIN32 | SERVICE_DRIVER)) == 0 ||
        (serviceState & SERVICE_STATE_ALL) == 0 || (!services && bufferSize != 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    for (const platform::ServiceEntry& entry : table.entries)
      if (entry.type & serviceType) entries.push_back(entry);
  }
  // The states are asked outside the table's lock: a source may take time.
  struct Listed {
    std::u16string name, displayName;
    SERVICE_STATUS status;
  };
  std::vector<Listed> listed;
  for (const platform::ServiceEntry& entry : entries) {
    Listed l{entry.name, entry.displayName, {}};
    l.status.dwServiceType = entry.type;
    l.status.dwCurrentState = entry.pinned ? entry.pinned : entry.source ? entry.source() : SERVICE_STOPPED;
    if (l.status.dwCurrentState == SERVICE_RUNNING) l.status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    const bool active = l.status.dwCurrentState != SERVICE_STOPPED;
    if ((active && (serviceState & SERVICE_ACTIVE)) || (!active && (serviceState & SERVICE_INACTIVE)))
      listed.push_back(std::move(l));
  }

  const size_t start = resumeHandle ? std::min<size_t>(*resumeHandle, listed.size()) : 0;
  // Records first, texts packed downwards from the buffer's end.
  size_t recordEnd = 0, textStart = bufferSize;
  size_t fitted = 0;
  BYTE* base = reinterpret_cast<BYTE*>(services);
  for (size_t i = start; i < listed.size(); ++i) {
    const size_t texts = platform::TextBytes(listed[i].name) + platform::TextBytes(listed[i].displayName);
    if (!services || recordEnd + sizeof(ENUM_SERVICE_STATUSW) + texts > textStart) break;
    ENUM_SERVICE_STATUSW& record = services[fitted];
    recordEnd += sizeof(ENUM_SERVICE_STATUSW);
    auto put = [&](const std::u16string& text) {
      textStart -= platform::TextBytes(text);
      textStart &= ~size_t(1);
      std::memcpy(base + textStart, text.c_str(), platform::TextBytes(text));
      return reinterpret_cast<LPWSTR>(base + textStart);
    };
    record.lpServiceName = put(listed[i].name);
    record.lpDisplayName = put(listed[i].displayName);
    record.ServiceStatus = listed[i].status;
    ++fitted;
  }
  *servicesReturned = DWORD(fitted);
  size_t needed = 0;
  for (size_t i = start + fitted; i < listed.size(); ++i)
    needed += sizeof(ENUM_SERVICE_STATUSW) + platform::TextBytes(listed[i].name) +
              platform::TextBytes(listed[i].displayName);
  *bytesNeeded = DWORD(needed);
  if (start + fitted < listed.size()) {
    if (resumeHandle) *resumeHandle = DWORD(start + fitted);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (resumeHandle) *resumeHandle = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
