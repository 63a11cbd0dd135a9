// The OSC server's UDP transport: its socket, its receive thread, the
// handler that queues what arrives, and a registration thread that keeps
// the service announced. Datagrams are read whether or not the service is
// registered; while the daemon cannot be reached the registration is tried
// again after a pause that grows from 1 s to 30 s (on the machine clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mixer/osc/NetThread.h"
#include "mixer/osc/OSCMessageSender.h"

class OSC_NetClientHandler;
class OSC_NetworkManager;
class OSCUdpSocket;

class OSC_CS_UDP : public OSCMessageSender {
 public:
  static constexpr int32_t kBufferSize = 1000000;
  // The pause between registration attempts while the zero-configuration
  // daemon cannot be reached: doubled after every failed attempt up to the
  // longest, back to the first after a success; ended early when the
  // transport closes.
  static constexpr unsigned kFirstRegistrationPauseMilliseconds = 1000;
  static constexpr unsigned kLongestRegistrationPauseMilliseconds = 30000;

  OSC_CS_UDP(OSC_NetworkManager* network, uint16_t port, const std::string& serviceName);
  // Closes the socket first, then waits for the receive thread to end.
  ~OSC_CS_UDP() override;
  OSC_CS_UDP(const OSC_CS_UDP&) = delete;
  OSC_CS_UDP& operator=(const OSC_CS_UDP&) = delete;

  // Sends the bytes as one datagram while the socket is open; always 0.
  int32_t Send(const OSCEndpoint& destination, const char* bytes, int32_t count) override;

  OSC_NetClientHandler* GetHandler() const { return fHandler.get(); }
  OSCUdpSocket* GetSocket() const { return fSocket.get(); }

 private:
  static int ReceiveLoop(void* transport);
  static int RegistrationLoop(void* transport);

  OSC_NetworkManager* fNetwork;
  std::unique_ptr<OSC_NetClientHandler> fHandler;
  NetThread fThread;
  NetThread fRegistrationThread;
  // Set when the registration ended or the transport closes.
  HANDLE fRegistrationWanted = nullptr;
  std::unique_ptr<OSCUdpSocket> fSocket;
  int32_t fBufferSize = kBufferSize;
  std::unique_ptr<char[]> fBuffer;
  std::string fServiceName;
};
