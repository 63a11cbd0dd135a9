#include "mixer/osc/OSC_CS_UDP.h"

#include "mixer/osc/OSCUdpSocket.h"
#include "mixer/osc/OSC_NetClientHandler.h"

OSC_CS_UDP::OSC_CS_UDP(OSC_NetworkManager* network, uint16_t port, const std::string& serviceName)
    : fNetwork(network),
      fHandler(new OSC_NetClientHandler(network, this)),
      fSocket(new OSCUdpSocket(port, serviceName)),
      fBuffer(new char[kBufferSize]),
      fServiceName(serviceName) {
  fThread.Start(&OSC_CS_UDP::ReceiveLoop, this);
}

OSC_CS_UDP::~OSC_CS_UDP() {
  fSocket->Close();
  fThread.Join();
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
    if (!socket.IsRegistered() && !socket.RegisterService(self->fServiceName)) {
      socket.WaitForClose(kRegistrationRetryMilliseconds);
      continue;
    }
    OSCEndpoint sender;
    const int n = socket.Receive(self->fBuffer.get(), self->fBufferSize, sender);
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
