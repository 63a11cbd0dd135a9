#include "mixer/osc/ZeroConfEngine.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::atomic<uint32_t> gNextEntryID{1};

UString FromUTF8(const char* text) {
  return text ? UString(text, UString::kUTF8) : UString();
}

}  // namespace

ZeroConfEngine::ZeroConfEngine(DNSSDServiceRegistrar& dnssd) : fDNSSD(dnssd) {
  if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) fWake[0] = fWake[1] = -1;
}

ZeroConfEngine::~ZeroConfEngine() {
  {
    Orvanta::Mutex::WithLock lock(fLock);
    fRunning = false;
  }
  // The worker leaves its wait through the wake pipe and is joined before
  // the references it serves are released; a worker stopped inside the
  // library could leave the library's own state half changed.
  if (fWake[1] >= 0) {
    const char byte = 1;
    (void)!write(fWake[1], &byte, 1);
  }
  if (fThread.joinable()) fThread.join();
  if (fBrowseRef) fDNSSD.RefDeallocate(fBrowseRef);
  fBrowseRef = nullptr;
  fBrowseSocket = -1;
  std::vector<ZeroConfServiceEntry*> entries;
  {
    Orvanta::Mutex::WithLock lock(fLock);
    entries.swap(fEntries);
  }
  for (ZeroConfServiceEntry* entry : entries) DeleteEntry(entry);
  for (int fd : fWake)
    if (fd >= 0) close(fd);
}

int ZeroConfEngine::StartBrowse(const UString& type) {
  const std::string type7 = type.ToBytes(UString::kASCII, ' ');
  const DNSServiceErrorType result =
      fDNSSD.Browse(&fBrowseRef, 0, 0, type7.c_str(), nullptr, &ZeroConfEngine::BrowseCallback, this);
  if (result != kDNSServiceErr_NoError) {
    fBrowseRef = nullptr;
    return kBrowseFailed;
  }
  if (fBrowseRef) {
    fBrowseSocket = fDNSSD.RefSockFD(fBrowseRef);
    {
      Orvanta::Mutex::WithLock lock(fLock);
      fRunning = true;
    }
    try {
      fThread = std::thread(&ZeroConfEngine::ThreadFunction, this);
    } catch (const std::system_error&) {
      {
        Orvanta::Mutex::WithLock lock(fLock);
        fRunning = false;
      }
      fDNSSD.RefDeallocate(fBrowseRef);
      fBrowseRef = nullptr;
      fBrowseSocket = -1;
    }
  }
  return 0;
}

bool ZeroConfEngine::IsRunning() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fRunning;
}

void ZeroConfEngine::ThreadFunction(ZeroConfEngine* engine) {
  try {
    engine->Run();
  } catch (...) {
    // ends browsing; the list keeps its last state
  }
  Orvanta::Mutex::WithLock lock(engine->fLock);
  engine->fRunning = false;
}

void ZeroConfEngine::Run() {
  for (;;) {
    std::vector<std::pair<int, DNSServiceRef>> pairs;
    {
      Orvanta::Mutex::WithLock lock(fLock);
      if (!fRunning) return;
      for (ZeroConfServiceEntry* entry : fEntries) {
        if (entry->resolveSocket != -1) pairs.emplace_back(entry->resolveSocket, entry->resolveRef);
        if (entry->addressSocket != -1) pairs.emplace_back(entry->addressSocket, entry->addressRef);
      }
      if (fBrowseSocket != -1) pairs.emplace_back(fBrowseSocket, fBrowseRef);
    }
    // Every socket is waited on (poll has no set size to keep within).
    std::vector<pollfd> fds;
    for (const auto& [fd, ref] : pairs) fds.push_back({fd, POLLIN, 0});
    fds.push_back({fWake[0], POLLIN, 0});
    const int ready = poll(fds.data(), nfds_t(fds.size()), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) continue;
    if (fds.back().revents) return;  // the engine is being destroyed
    // Only the first ready socket is served per wait.
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fDNSSD.ProcessResult(pairs[i].second) != kDNSServiceErr_NoError) return;
      break;
    }
  }
}

void DNSSD_API ZeroConfEngine::BrowseCallback(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                              DNSServiceErrorType error, const char* name, const char* type,
                                              const char* domain, void* context) {
  if (error != kDNSServiceErr_NoError) return;
  auto* engine = static_cast<ZeroConfEngine*>(context);
  if (!(flags & kDNSServiceFlagsAdd)) {
    Orvanta::Mutex::WithLock lock(engine->fLock);
    engine->RemoveServiceByName(FromUTF8(name));
    return;
  }
  auto* entry = new ZeroConfServiceEntry;
  entry->id = gNextEntryID.fetch_add(1);
  entry->interfaceIndex = interfaceIndex;
  entry->name = FromUTF8(name);
  entry->type = FromUTF8(type);
  entry->domain = FromUTF8(domain);
  if (engine->fDNSSD.Resolve(&entry->resolveRef, 0, interfaceIndex, name, type, domain,
                             &ZeroConfEngine::ResolveCallback, engine) != kDNSServiceErr_NoError) {
    entry->resolveRef = nullptr;
    delete entry;
    return;
  }
  Orvanta::Mutex::WithLock lock(engine->fLock);
  entry->resolveSocket = engine->fDNSSD.RefSockFD(entry->resolveRef);
  engine->fEntries.push_back(entry);
}

void DNSSD_API ZeroConfEngine::ResolveCallback(DNSServiceRef ref, DNSServiceFlags, uint32_t,
                                               DNSServiceErrorType error, const char* fullName,
                                               const char* hostTarget, uint16_t port, uint16_t,
                                               const unsigned char*, void* context) {
  if (error != kDNSServiceErr_NoError) return;
  auto* engine = static_cast<ZeroConfEngine*>(context);
  uint32_t interfaceIndex = 0;
  DNSServiceRef earlier = nullptr;
  {
    Orvanta::Mutex::WithLock lock(engine->fLock);
    ZeroConfServiceEntry* entry = engine->FindEntryByRef(ref);
    if (!entry) return;
    entry->resolved = false;
    entry->fullName = FromUTF8(fullName);
    entry->host = FromUTF8(hostTarget);
    entry->port = port;
    interfaceIndex = entry->interfaceIndex;
    // The new lookup replaces any earlier one of the entry.
    earlier = entry->addressRef;
    entry->addressRef = nullptr;
    entry->addressSocket = -1;
  }
  if (earlier) engine->fDNSSD.RefDeallocate(earlier);
  // The lookup may wait for the daemon: it is started outside the lock, so
  // the UI thread's getters are not held up. Entries are deleted only on
  // this thread, so the entry is still there afterwards.
  DNSServiceRef lookup = nullptr;
  const DNSServiceErrorType result =
      engine->fDNSSD.GetAddrInfo(&lookup, 0, interfaceIndex, DNSSDServiceRegistrar::kProtocolIPv4, hostTarget,
                                 &ZeroConfEngine::GetAddrInfoCallback, engine);
  if (result != kDNSServiceErr_NoError) return;
  Orvanta::Mutex::WithLock lock(engine->fLock);
  ZeroConfServiceEntry* entry = engine->FindEntryByRef(ref);
  if (!entry) {
    engine->fDNSSD.RefDeallocate(lookup);
    return;
  }
  entry->addressRef = lookup;
  entry->addressSocket = engine->fDNSSD.RefSockFD(lookup);
}

void ZeroConfEngine::GetAddrInfoCallback(DNSServiceRef ref, DNSServiceFlags flags, uint32_t,
                                         DNSServiceErrorType error, const char*, const struct sockaddr* address,
                                         uint32_t, void* context) {
  if (error != kDNSServiceErr_NoError) return;
  auto* engine = static_cast<ZeroConfEngine*>(context);
  Orvanta::Mutex::WithLock lock(engine->fLock);
  ZeroConfServiceEntry* entry = engine->FindEntryByRef(ref);
  if (!entry) return;
  if ((flags & kDNSServiceFlagsAdd) && address && address->sa_family == AF_INET) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(entry->address, &ipv4->sin_addr, 4);
    entry->resolved = true;
  } else {
    entry->resolved = false;
  }
  engine->fChanged = true;
  engine->fLock.Signal();
}

ZeroConfServiceEntry* ZeroConfEngine::FindEntryByRef(DNSServiceRef ref) {
  for (ZeroConfServiceEntry* entry : fEntries)
    if (entry->resolveRef == ref || entry->addressRef == ref) return entry;
  return nullptr;
}

ZeroConfServiceEntry* ZeroConfEngine::FindEntry(uint32_t id) {
  for (ZeroConfServiceEntry* entry : fEntries)
    if (entry->id == id) return entry;
  return nullptr;
}

void ZeroConfEngine::RemoveServiceByName(const UString& name) {
  for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
    if (!((*it)->name == name)) continue;
    ZeroConfServiceEntry* entry = *it;
    fEntries.erase(it);
    DeleteEntry(entry);
    fChanged = true;
    fLock.Signal();
    return;
  }
}

void ZeroConfEngine::DeleteEntry(ZeroConfServiceEntry* entry) {
  if (entry->resolveRef) fDNSSD.RefDeallocate(entry->resolveRef);
  if (entry->addressRef) fDNSSD.RefDeallocate(entry->addressRef);
  delete entry;
}

template <typename Field>
int ZeroConfEngine::Get(uint32_t id, Field field) {
  Orvanta::Mutex::WithLock lock(fLock);
  ZeroConfServiceEntry* entry = FindEntry(id);
  if (!entry) return kNoSuchEntry;
  field(*entry);
  return entry->resolved ? kResolved : kNotResolved;
}

int ZeroConfEngine::GetName(uint32_t id, UString& name) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { name = e.name; });
}
int ZeroConfEngine::GetType(uint32_t id, UString& type) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { type = e.type; });
}
int ZeroConfEngine::GetDomain(uint32_t id, UString& domain) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { domain = e.domain; });
}
int ZeroConfEngine::GetFullName(uint32_t id, UString& fullName) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { fullName = e.fullName; });
}
int ZeroConfEngine::GetHost(uint32_t id, UString& host) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { host = e.host; });
}
int ZeroConfEngine::GetPort(uint32_t id, uint16_t& networkPort) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { networkPort = e.port; });
}
int ZeroConfEngine::GetAddress(uint32_t id, uint8_t address[4]) {
  return Get(id, [&](const ZeroConfServiceEntry& e) { std::memcpy(address, e.address, 4); });
}

bool ZeroConfEngine::TakeChanged() {
  Orvanta::Mutex::WithLock lock(fLock);
  return std::exchange(fChanged, false);
}

bool ZeroConfEngine::EntryIDAt(size_t index, uint32_t& id) {
  Orvanta::Mutex::WithLock lock(fLock);
  if (index >= fEntries.size()) return false;
  id = fEntries[index]->id;
  return true;
}

bool ZeroConfEngine::WaitForChange(double seconds) {
  Orvanta::Mutex::WithLock lock(fLock);
  if (!fChanged) fLock.Wait(seconds);
  return fChanged;
}
