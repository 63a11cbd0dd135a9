#include "mixer/osc/DNSSDServiceRegistrar.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <avahi-common/malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/services.h"

namespace {

constexpr const char16_t* kDaemonKey = u"SOFTWARE\\ZARN\\ZARN_ZeroConf";

// The library answers this when it cannot reach the daemon; every other
// error is the call's own and is not retried.
constexpr DNSServiceErrorType kNoDaemon = kDNSServiceErr_Unknown;

class DNSSDRegistration : public OSCServiceRegistrar::Registration {
 public:
  explicit DNSSDRegistration(DNSSDServiceRegistrar& dnssd) : fDNSSD(dnssd) {}
  ~DNSSDRegistration() override {
    if (fRef) fDNSSD.RefDeallocate(fRef);
  }
  int SocketFD() override { return fRef ? fDNSSD.RefSockFD(fRef) : -1; }
  // A lost daemon connection, or an error the daemon answered (a name
  // conflict, the daemon going away), ends the registration.
  int ProcessResult() override {
    const DNSServiceErrorType result = fDNSSD.ProcessResult(fRef);
    return result != kDNSServiceErr_NoError ? result : fError.load();
  }

  static void DNSSD_API Reply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char*, const char*,
                              const char*, void* context) {
    if (error != kDNSServiceErr_NoError) static_cast<DNSSDRegistration*>(context)->fError.store(error);
  }

  DNSServiceRef fRef = nullptr;

 private:
  DNSSDServiceRegistrar& fDNSSD;
  std::atomic<DNSServiceErrorType> fError{kDNSServiceErr_NoError};
};

// The dns_sd library allocates a new reference without clearing the reply
// pointers the call does not set, and when the daemon connection fails it
// calls the first of them that is not null: a resolve or record query whose
// daemon goes away then jumps through whatever the reused heap block held
// (the first browse after a daemon restart crashed on the library's
// thread). Every new block of the library is served zero-filled, so the
// unset pointers are null and the failure reaches the call's own reply.
void* ZeroFilled(size_t size) { return std::calloc(1, size ? size : 1); }
void Release(void* p) { std::free(p); }
void* Resize(void* p, size_t size) { return std::realloc(p, size); }
void* ZeroFilledArray(size_t count, size_t size) { return std::calloc(count, size); }

const AvahiAllocator kZeroFillingAllocator = {&ZeroFilled, &Release, &Resize, &ZeroFilledArray};

}  // namespace

DNSSDServiceRegistrar::DNSSDServiceRegistrar() {
  // The library would print a notice on every first use.
  setenv("AVAHI_COMPAT_NOWARN", "1", 0);
  // Before the first reference exists: no library thread reads the
  // allocator while it is set.
  static const bool allocatorSet = (avahi_set_allocator(&kZeroFillingAllocator), true);
  (void)allocatorSet;
}

DNSSDServiceRegistrar::~DNSSDServiceRegistrar() {
  for (auto& [ref, lookup] : fLookups) delete lookup;
}

DNSSDServiceRegistrar& DNSSDServiceRegistrar::Instance() {
  // Kept to the end of the process, as the browsing engine that serves it
  // (OSCZeroConf's) is: that engine's worker may still wait in it while
  // static destruction runs.
  static DNSSDServiceRegistrar* instance = new DNSSDServiceRegistrar;
  return *instance;
}

uint16_t DNSSDServiceRegistrar::ReadZeroConfDaemonPort() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDaemonKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  DWORD port = 0, type = 0, size = sizeof(port);
  const LSTATUS status =
      RegQueryValueExW(key, u"Port", nullptr, &type, reinterpret_cast<BYTE*>(&port), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || size != sizeof(port)) return 0;
  return uint16_t(port & 0xFFFF);
}

bool DNSSDServiceRegistrar::IsZeroConfServiceStopped() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (!manager) return false;
  std::vector<BYTE> buffer;
  DWORD needed = 0, returned = 0, resume = 0;
  bool stopped = false;
  for (;;) {
    const BOOL ok = EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                        reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()),
                                        DWORD(buffer.size()), &needed, &returned, &resume);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error != ERROR_MORE_DATA) break;
    const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.data());
    bool found = false;
    for (DWORD i = 0; i < returned && !found; ++i) {
      if (std::u16string_view(records[i].lpServiceName) != platform::kZeroConfServiceName) continue;
      found = true;
      const DWORD state = records[i].ServiceStatus.dwCurrentState;
      stopped = state == SERVICE_STOPPED || state == SERVICE_PAUSED;
    }
    if (found || ok) break;
    buffer.assign(std::max<size_t>(needed, sizeof(ENUM_SERVICE_STATUSW)), 0);
  }
  CloseServiceHandle(manager);
  return stopped;
}

DNSServiceErrorType DNSSDServiceRegistrar::Connect(const std::function<DNSServiceErrorType()>& attempt) {
  const uint16_t port = ReadZeroConfDaemonPort();
  const bool stopped = IsZeroConfServiceStopped();
  for (int i = 0; i <= kConnectRetries; ++i) {
    if (i > 0) Sleep(kRetryPauseMilliseconds);
    const DNSServiceErrorType result = port != 0 ? attempt() : kNoDaemon;
    if (result != kNoDaemon) return result;
    if (stopped) break;
  }
  return kServiceNotRunning;
}

DNSServiceErrorType DNSSDServiceRegistrar::Register(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                                    const char* name, const char* type, const char* domain,
                                                    const char* host, uint16_t networkPort, uint16_t txtLength,
                                                    const void* txt, DNSServiceRegisterReply reply, void* context) {
  return Connect([&] {
    return DNSServiceRegister(ref, flags, interfaceIndex, name, type, domain, host, networkPort, txtLength, txt, reply,
                              context);
  });
}

DNSServiceErrorType DNSSDServiceRegistrar::Browse(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                                  const char* type, const char* domain, DNSServiceBrowseReply reply,
                                                  void* context) {
  return Connect([&] { return DNSServiceBrowse(ref, flags, interfaceIndex, type, domain, reply, context); });
}

DNSServiceErrorType DNSSDServiceRegistrar::Resolve(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                                   const char* name, const char* type, const char* domain,
                                                   DNSServiceResolveReply reply, void* context) {
  return Connect(
      [&] { return DNSServiceResolve(ref, flags, interfaceIndex, name, type, domain, reply, context); });
}

void DNSSD_API DNSSDServiceRegistrar::AddressRecordReply(DNSServiceRef ref, DNSServiceFlags flags,
                                                         uint32_t interfaceIndex, DNSServiceErrorType error,
                                                         const char* fullName, uint16_t type, uint16_t recordClass,
                                                         uint16_t length, const void* data, uint32_t ttl,
                                                         void* context) {
  const auto* lookup = static_cast<const AddressLookup*>(context);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (error == kDNSServiceErr_NoError) {
    // Only a whole IPv4 address of the kind asked for is handed on.
    if (type != kDNSServiceType_A || recordClass != kDNSServiceClass_IN || length != 4 || !data) return;
    std::memcpy(&address.sin_addr, data, 4);
  }
  lookup->reply(ref, flags, interfaceIndex, error, fullName, reinterpret_cast<const sockaddr*>(&address), ttl,
                lookup->context);
}

DNSServiceErrorType DNSSDServiceRegistrar::GetAddrInfo(DNSServiceRef* ref, DNSServiceFlags flags,
                                                       uint32_t interfaceIndex, uint32_t protocol,
                                                       const char* hostName, GetAddrInfoReply reply, void* context) {
  if (!ref || !reply || !hostName || protocol != kProtocolIPv4) return kDNSServiceErr_BadParam;
  auto* lookup = new AddressLookup{reply, context};
  const DNSServiceErrorType result = Connect([&] {
    return DNSServiceQueryRecord(ref, flags, interfaceIndex, hostName, kDNSServiceType_A, kDNSServiceClass_IN,
                                 &AddressRecordReply, lookup);
  });
  if (result != kDNSServiceErr_NoError) {
    delete lookup;
    return result;
  }
  std::lock_guard<std::mutex> lock(fLookupsLock);
  fLookups[*ref] = lookup;
  return result;
}

int DNSSDServiceRegistrar::RefSockFD(DNSServiceRef ref) { return ref ? DNSServiceRefSockFD(ref) : -1; }

DNSServiceErrorType DNSSDServiceRegistrar::ProcessResult(DNSServiceRef ref) {
  return ref ? DNSServiceProcessResult(ref) : kDNSServiceErr_BadReference;
}

void DNSSDServiceRegistrar::RefDeallocate(DNSServiceRef ref) {
  if (!ref) return;
  DNSServiceRefDeallocate(ref);
  AddressLookup* lookup = nullptr;
  {
    std::lock_guard<std::mutex> lock(fLookupsLock);
    auto it = fLookups.find(ref);
    if (it == fLookups.end()) return;
    lookup = it->second;
    fLookups.erase(it);
  }
  delete lookup;
}

OSCServiceRegistrar::Registration* DNSSDServiceRegistrar::Register(const std::string& serviceName, const char* type,
                                                                   uint16_t port) {
  auto* registration = new DNSSDRegistration(*this);
  const DNSServiceErrorType result =
      Register(&registration->fRef, 0, 0, serviceName.c_str(), type, nullptr, nullptr, htons(port), 0, nullptr,
               &DNSSDRegistration::Reply, registration);
  if (result != kDNSServiceErr_NoError) {
    registration->fRef = nullptr;
    delete registration;
    return nullptr;
  }
  return registration;
}
