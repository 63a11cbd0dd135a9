#include "mixer/osc/OSC_CS_UDP.h"

#include <algorithm>

#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

OSC_CS_UDP::OSC_CS_UDP(OSC_NetworkManager* network, uint16_t port, const std::string& serviceName)
    : fNetwork(network),
      fHandler(new OSC_NetClientHandler(network, this)),
      fSocket(new OSCUdpSocket(port, serviceName)),
      fBuffer(new char[kBufferSize]),
      fServiceName(serviceName) {
  fRegistrationWanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fThread.Start(&OSC_CS_UDP::ReceiveLoop, this);
  if (fSocket->IsOpen() && fRegistrationWanted) fRegistrationThread.Start(&OSC_CS_UDP::RegistrationLoop, this);
}

OSC_CS_UDP::~OSC_CS_UDP() {
  fSocket->Close();
  if (fRegistrationWanted) SetEvent(fRegistrationWanted);
  fThread.Join();
  fRegistrationThread.Join();
  if (fRegistrationWanted) CloseHandle(fRegistrationWanted);
  fBuffer.reset();
  fSocket.reset();
  fHandler.reset();
}

int32_t OSC_CS_UDP::Send(const OSCEndpoint& destination, const char* bytes, int32_t count) {
  if (fSocket->IsOpen()) fSocket->SendTo(destination, bytes, count);
  return 0;
}

int OSC_CS_UDP::ReceiveLoop(void* argument) {
  auto* self = static_cast<OSC_CS_UDP*>(argument);
  OSCUdpSocket& socket = *self->fSocket;
  while (socket.IsOpen()) {
    const bool wasRegistered = socket.IsRegistered();
    OSCEndpoint sender;
    const int n = socket.Receive(self->fBuffer.get(), self->fBufferSize, sender);
    if (wasRegistered && !socket.IsRegistered() && self->fRegistrationWanted) SetEvent(self->fRegistrationWanted);
    if (n > 0) {
      // Re-offered while the manager is being started or stopped.
      while (!self->fHandler->HandlePacket(self->fBuffer.get(), size_t(n), sender)) {
        if (!socket.IsOpen()) break;
        socket.WaitForClose(1);
      }
    }
  }
  return 0;
}

int OSC_CS_UDP::RegistrationLoop(void* argument) {
  auto* self = static_cast<OSC_CS_UDP*>(argument);
  OSCUdpSocket& socket = *self->fSocket;
  unsigned pause = kFirstRegistrationPauseMilliseconds;
  bool attemptNow = false;  // the socket has just tried when it was made
  while (socket.IsOpen()) {
    if (socket.IsRegistered()) {
      pause = kFirstRegistrationPauseMilliseconds;
      WaitForSingleObject(self->fRegistrationWanted, INFINITE);
      attemptNow = true;  // a lost registration is renewed at once
      continue;
    }
    if (!attemptNow) {
      WaitForSingleObject(self->fRegistrationWanted, pause);
      pause = std::min(pause * 2, kLongestRegistrationPauseMilliseconds);
    }
    attemptNow = false;
    if (socket.IsOpen()) socket.RegisterService(self->fServiceName);
  }
  return 0;
}
