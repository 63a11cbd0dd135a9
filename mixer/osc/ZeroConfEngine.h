// Browses one service type through the DNS-SD seam on a worker thread:
// every service found is resolved to its host and port, then the host to
// its IPv4 address. The UI thread reads the entries only through the
// getters and the change flag, each under the engine's lock.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/core/UString.h"
#include "mixer/osc/DNSSDServiceRegistrar.h"

struct ZeroConfServiceEntry {
  uint32_t id = 0;
  int resolveSocket = -1;
  int addressSocket = -1;
  DNSServiceRef resolveRef = nullptr;
  DNSServiceRef addressRef = nullptr;
  uint32_t interfaceIndex = 0;
  UString name, type, domain, fullName, host;
  uint16_t port = 0;          // network order
  uint8_t address[4] = {};    // network order
  bool resolved = false;
};

class ZeroConfEngine {
 public:
  // Getter results.
  static constexpr int kResolved = 0;
  static constexpr int kNoSuchEntry = 1;
  static constexpr int kNotResolved = 2;
  static constexpr int kBrowseFailed = 4;

  explicit ZeroConfEngine(DNSSDServiceRegistrar& dnssd);
  // Stops the worker before anything it uses is released.
  virtual ~ZeroConfEngine();
  ZeroConfEngine(const ZeroConfEngine&) = delete;
  ZeroConfEngine& operator=(const ZeroConfEngine&) = delete;

  // 0, or kBrowseFailed when the browse could not start.
  int StartBrowse(const UString& type);

  int GetName(uint32_t id, UString& name);
  int GetType(uint32_t id, UString& type);
  int GetDomain(uint32_t id, UString& domain);
  int GetFullName(uint32_t id, UString& fullName);
  int GetHost(uint32_t id, UString& host);
  int GetPort(uint32_t id, uint16_t& networkPort);
  int GetAddress(uint32_t id, uint8_t address[4]);

  // Under the lock: reads and clears the change flag.
  bool TakeChanged();
  // Under the lock: the ID of the entry at `index`; false past the end.
  bool EntryIDAt(size_t index, uint32_t& id);
  // Waits (machine clock) until the change flag is set; true when it is.
  bool WaitForChange(double seconds);
  bool IsRunning();

 private:
  static void ThreadFunction(ZeroConfEngine* engine);
  void Run();
  static void DNSSD_API BrowseCallback(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType error, const char* name, const char* type,
                                       const char* domain, void* context);
  static void DNSSD_API ResolveCallback(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                        DNSServiceErrorType error, const char* fullName, const char* hostTarget,
                                        uint16_t port, uint16_t txtLength, const unsigned char* txt, void* context);
  static void GetAddrInfoCallback(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                  DNSServiceErrorType error, const char* hostName, const struct sockaddr* address,
                                  uint32_t ttl, void* context);
  ZeroConfServiceEntry* FindEntryByRef(DNSServiceRef ref);
  ZeroConfServiceEntry* FindEntry(uint32_t id);
  void RemoveServiceByName(const UString& name);
  void DeleteEntry(ZeroConfServiceEntry* entry);
  template <typename Field>
  int Get(uint32_t id, Field field);

  DNSSDServiceRegistrar& fDNSSD;
  std::thread fThread;
  int fBrowseSocket = -1;
  DNSServiceRef fBrowseRef = nullptr;
  bool fRunning = false;  // under fLock
  Orvanta::Mutex fLock;
  std::vector<ZeroConfServiceEntry*> fEntries;
  bool fChanged = false;
  // Written to end the worker's wait.
  int fWake[2] = {-1, -1};
};
