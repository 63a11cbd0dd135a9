// The console's client of a service host: a control device that publishes
// driver services by class name, opens user clients on them, calls their
// numbered methods and streams notifications into rings in the console's
// memory. It holds the notification ports with their threads and the list
// of open user-client connections.
//
// Threads: the UI thread and the core devices' threads make the requests;
// each registered port has a notification thread (above normal priority)
// that drains its ring. The host lock guards the connection list and is
// held while a method result is handed to a connection's client, so that
// callback runs on the notification thread with the lock held. A request
// holds the device handle for its length (UserIOControl), so Close never
// closes the handle under another thread's request.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Source/Device/usb/UserIOControl.h"
#include "platform/win32/sync.h"

struct ServiceHostNotification;
struct ServiceNotificationPort;

class UserServiceHost : public UserIOControl {
 public:
  // Hands a method result's two words to a connection's client.
  using ForwardingCallback = void (*)(void* client, uint32_t a, uint32_t b);
  struct ServiceConnection {
    void* client;
    ForwardingCallback forward;
    uint32_t connectionID;
  };
  // How long Close waits for each other thread's port to stop.
  static constexpr DWORD kStopWaitMs = 2000;

  explicit UserServiceHost(const char16_t* deviceName);
  ~UserServiceHost() override;

  // Opens the device and registers every port in list order; false when
  // the device cannot be opened (the ports stay unregistered).
  bool Open() override;
  // Stops the ports' threads (never waiting for the calling thread), then
  // forgets every connection and closes the device.
  void Close() override;
  virtual void OnServiceChange(uint32_t value) { (void)value; }
  virtual void NotificationHook(uint32_t kind, uint32_t subKind, const uint32_t* payload) {
    (void)kind, (void)subKind, (void)payload;
  }

  // 0, or the registration's error (the port then has no thread).
  uint32_t RegisterNotificationPort(ServiceNotificationPort* port);
  // The IDs of the services of a class; empty while closed or on error.
  std::vector<uint32_t> FindServices(const char* className);
  // Opens a user client on a service; a client given joins the connection
  // list with its forwarding callback. The caller's variable is written
  // only on success. `typeTag` is the user client's type (FourCC); the
  // family's audio user client unless given.
  bool OpenUserClient(uint32_t serviceID, void* client, uint32_t* connectionID, ForwardingCallback forward = nullptr,
                      uint32_t typeTag = 0x50584155);
  bool CloseUserClient(uint32_t connectionID);
  // 0, or the Windows error (kNotOpen while closed). The method's own
  // status is whatever the service wrote into the output.
  uint32_t CallMethod(uint32_t connectionID, uint32_t selector, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize);

  // The message callback of the host's ports.
  static void OnNotification(void* user, uint32_t portID, const ServiceHostNotification* message, uint32_t size);

  // The connection IDs in list order.
  std::vector<uint32_t> ConnectionIDs();
  const std::vector<std::unique_ptr<ServiceNotificationPort>>& Ports() const { return fPorts; }

 protected:
  // Appends a port and registers it at once when the device is open.
  ServiceNotificationPort* AddPort();

 private:
  static DWORD WINAPI NotificationThreadProc(LPVOID start);
  void StopPort(ServiceNotificationPort& port);
  // Waits (up to kStopWaitMs) for a thread that stopped itself to end,
  // unless the caller is that thread.
  void WaitForRetiredThread(ServiceNotificationPort& port);

  std::vector<std::unique_ptr<ServiceNotificationPort>> fPorts;
  std::vector<ServiceConnection> fConnections;
  CRITICAL_SECTION fLock;
};
