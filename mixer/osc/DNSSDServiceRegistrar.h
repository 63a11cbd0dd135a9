// The program's one way to the local zero-configuration daemon: every DNS-SD
// call of the OSC code (the server's registration, the browser's browse,
// resolve and address lookups) goes through here to the system's dns_sd
// library, and every call that opens a daemon connection keeps the daemon
// connection rule:
//   - the daemon's port is read from HKLM "SOFTWARE\ZARN\ZARN_ZeroConf"
//     "Port" (low 16 bits; a missing key or value is port 0, with which
//     every attempt fails, as where no daemon is installed);
//   - the Windows service "ZARN_ZeroConf Service" is asked once per call;
//   - when the library cannot reach the daemon and that service is stopped
//     or paused, the call fails at once; otherwise it is tried three more
//     times, one second apart on the machine clock;
//   - when no attempt reaches the daemon the call answers
//     kServiceNotRunning.
// Port and service state are read anew for every call. The library itself
// connects to the daemon its own way (the port only tells that a daemon is
// installed).
//
// As an OSCServiceRegistrar it registers the OSC server's service; a failed
// or lost registration shows as a non-zero ProcessResult, so the socket
// registers again.
#pragma once

#include <dns_sd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "mixer/osc/OSCServiceRegistrar.h"

struct sockaddr;

class DNSSDServiceRegistrar : public OSCServiceRegistrar {
 public:
  // The daemon could not be reached (the library has no code of its own).
  static constexpr DNSServiceErrorType kServiceNotRunning = -65563;
  static constexpr uint32_t kProtocolIPv4 = 0x01;
  static constexpr int kConnectRetries = 3;
  static constexpr unsigned kRetryPauseMilliseconds = 1000;

  // The address lookup's answer: the host's IPv4 address as a socket
  // address, with kDNSServiceFlagsAdd while it holds.
  using GetAddrInfoReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                    DNSServiceErrorType error, const char* hostName, const sockaddr* address,
                                    uint32_t ttl, void* context);

  DNSSDServiceRegistrar();
  ~DNSSDServiceRegistrar() override;

  // The process's seam.
  static DNSSDServiceRegistrar& Instance();

  DNSServiceErrorType Register(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex, const char* name,
                               const char* type, const char* domain, const char* host, uint16_t networkPort,
                               uint16_t txtLength, const void* txt, DNSServiceRegisterReply reply, void* context);
  DNSServiceErrorType Browse(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex, const char* type,
                             const char* domain, DNSServiceBrowseReply reply, void* context);
  DNSServiceErrorType Resolve(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex, const char* name,
                              const char* type, const char* domain, DNSServiceResolveReply reply, void* context);
  // Asks for the host's A record (class IN) and hands each answer on as an
  // IPv4 socket address; only IPv4 is served.
  DNSServiceErrorType GetAddrInfo(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                  uint32_t protocol, const char* hostName, GetAddrInfoReply reply, void* context);
  int RefSockFD(DNSServiceRef ref);
  DNSServiceErrorType ProcessResult(DNSServiceRef ref);
  void RefDeallocate(DNSServiceRef ref);

  // OSCServiceRegistrar: flags 0, every interface, default domain and host,
  // no TXT record.
  Registration* Register(const std::string& serviceName, const char* type, uint16_t port) override;

  // The connection rule's two inputs.
  static uint16_t ReadZeroConfDaemonPort();
  static bool IsZeroConfServiceStopped();

 private:
  struct AddressLookup {
    GetAddrInfoReply reply;
    void* context;
  };
  static void DNSSD_API AddressRecordReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                           DNSServiceErrorType error, const char* fullName, uint16_t type,
                                           uint16_t recordClass, uint16_t length, const void* data, uint32_t ttl,
                                           void* context);
  DNSServiceErrorType Connect(const std::function<DNSServiceErrorType()>& attempt);

  std::mutex fLookupsLock;
  std::map<DNSServiceRef, AddressLookup*> fLookups;
};
