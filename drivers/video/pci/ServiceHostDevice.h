// The service host: the control device "\Device\ZARNPCIVideoServiceHost"
// (link "\DosDevices\Global\ZARNPCIVideoServiceHost") through which user
// programs register notification rings, find services by class name, open
// and close connections on them and call methods. One host per driver,
// shared by all cards; it exists while a service is published or a file is
// open on it.
//
// Requests (METHOD_NEITHER, the record is the input buffer and takes the
// results): 0x222007 register a notification ring (40 bytes), 0x22200B
// find services (144), 0x22200F open a connection (12), 0x222013 close one
// (4), 0x222017 call a method (32).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wdm/wdm.h"

namespace pcivideo {

class HostedService;
class UserClient;

inline constexpr const char16_t* kServiceHostName = u"ZARNPCIVideoServiceHost";
inline constexpr const char* kPCIVideoServiceClass = "com_zarn_driver_PCIVideo_Device";
inline constexpr uint32_t kMessageBytes = 64;
inline constexpr uint32_t kPayloadBytes = 56;
// The longest ring a program may register, in messages.
inline constexpr uint32_t kMaxRingMessages = 1024;

class ServiceHostDevice {
 public:
  // ---- the registry (the only global state) ----
  // Once, in the driver entry, before anything else.
  static void InitializeGlobals();
  static void Publish(HostedService* service, PDRIVER_OBJECT driver);
  static void Unpublish(HostedService* service);
  static ServiceHostDevice* Acquire();
  static void Release();
  // The next service and connection ids.
  static uint32_t NextServiceId();
  static uint32_t NextConnectionId();
  static void PostToFile(PFILE_OBJECT file, uint32_t kind, uint32_t payloadSize, const void* payload);
  // The driver's dispatch for CREATE, CLOSE, CLEANUP and DEVICE_CONTROL:
  // STATUS_NO_SUCH_DEVICE (the IRP untouched) when the IRP is not the
  // host's.
  static NTSTATUS RouteIrp(PDEVICE_OBJECT device, PIRP irp);
  // Whether a host exists now (tests).
  static bool Exists();

  bool CreateControlDevice(const char16_t* hostName, PDRIVER_OBJECT driver);
  void DeleteControlDevice();
  NTSTATUS DispatchIrp(PDEVICE_OBJECT device, PIRP irp);
  NTSTATUS HandleIOControl(PFILE_OBJECT file, uint32_t n, uint8_t* record, uint32_t inputLength, KPROCESSOR_MODE mode);
  void AddClientFile(PFILE_OBJECT file);
  void RemoveClientFile(PFILE_OBJECT file);
  void PostMessage(PFILE_OBJECT filter, uint32_t kind, uint32_t payloadSize, const void* payload);
  void DeliverToSinks(PFILE_OBJECT filter, uint32_t sinkKind, const uint8_t* message, uint32_t messageSize);
  void AddService(HostedService* service);
  void RemoveService(HostedService* service);
  HostedService* FindService(uint32_t id);
  UserClient* FindConnection(uint32_t id);

  ServiceHostDevice();
  ~ServiceHostDevice();
  ServiceHostDevice(const ServiceHostDevice&) = delete;
  ServiceHostDevice& operator=(const ServiceHostDevice&) = delete;

 private:
  struct NotificationSink;
  struct ClientFileRecord {
    PFILE_OBJECT file;
    std::vector<NotificationSink*> sinks;
  };

  NTSTATUS RegisterNotification(PFILE_OBJECT file, const uint8_t* record, KPROCESSOR_MODE mode);
  NTSTATUS FindServices(uint8_t* record, KPROCESSOR_MODE mode);
  static void CloseConnections(const std::vector<UserClient*>& connections);
  static void DestroySink(NotificationSink* sink);

  PDEVICE_OBJECT fControl = nullptr;
  char16_t fDeviceName[96] = {};
  char16_t fLinkName[96] = {};
  KMUTEX fFileMutex;
  std::vector<ClientFileRecord*> fFiles;
  KMUTEX fRegistryMutex;
  std::vector<HostedService*> fServices;
  std::vector<UserClient*> fConnections;
};

}  // namespace pcivideo
