// The OSC server's UDP socket (IPv4, bound to every interface) and the
// zero-configuration registration of its service. The receive thread waits
// on both and reads datagrams whether or not the service is registered; the
// transport's registration thread registers it; the UI thread sends through
// it at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mixer/osc/OSCEndpoint.h"
#include "mixer/osc/OSCServiceRegistrar.h"

class OSCUdpSocket {
 public:
  // Binds to INADDR_ANY and `port` (0: the system chooses), reads the bound
  // port back and registers the service. A socket that cannot be made or
  // bound stays not open.
  OSCUdpSocket(uint16_t port, const std::string& serviceName);
  ~OSCUdpSocket();
  OSCUdpSocket(const OSCUdpSocket&) = delete;
  OSCUdpSocket& operator=(const OSCUdpSocket&) = delete;

  bool IsOpen() const { return fOpen.load(); }
  uint16_t BoundPort() const { return fBoundPort; }
  bool IsRegistered() const { return fRegistrationSocket.load() != -1 && fRegistrationSocket.load() != 0; }

  // Only while unregistered. Answers whether a daemon connection exists now.
  // A new registration wakes a waiting Receive, which then serves it too.
  bool RegisterService(const std::string& serviceName);
  // Waits without time-out; answers the bytes read (0: nothing, also when
  // the registration ended or a new one arrived meanwhile).
  int Receive(char* buffer, int size, OSCEndpoint& sender);
  int SendTo(const OSCEndpoint& destination, const char* bytes, int count);
  // Ends the socket for the rest of the run and wakes a waiting Receive.
  void Close();
  // A bounded wait for Close (the pause between registration attempts);
  // answers true when the socket was closed.
  bool WaitForClose(int milliseconds);

 private:
  void CloseRegistration();
  void MarkClosed();
  void Wake();

  uint16_t fBoundPort = 0;
  std::atomic<int> fRegistrationSocket{-1};
  // Guards fRegistration against the registration thread installing one
  // while the receive thread serves or ends the previous one.
  std::mutex fRegistrationLock;
  std::unique_ptr<OSCServiceRegistrar::Registration> fRegistration;
  std::atomic<bool> fOpen{false};
  int fUdpSocket = -1;
  // Written by Close and by a new registration so that a wait on the
  // sockets ends.
  int fWake[2] = {-1, -1};
};
