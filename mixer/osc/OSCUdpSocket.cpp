#include "mixer/osc/OSCUdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
const char kServiceType[] = "_osc._udp";
}

OSCUdpSocket::OSCUdpSocket(uint16_t port, const std::string& serviceName) {
  if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) fWake[0] = fWake[1] = -1;
  fUdpSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fUdpSocket < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  if (bind(fUdpSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fUdpSocket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    shutdown(fUdpSocket, SHUT_RDWR);
    close(fUdpSocket);
    fUdpSocket = -1;
    return;
  }
  fBoundPort = ntohs(bound.sin_port);
  fOpen.store(true);
  RegisterService(serviceName);
}

OSCUdpSocket::~OSCUdpSocket() {
  Close();
  CloseRegistration();
  if (fUdpSocket >= 0) close(fUdpSocket);
  for (int fd : fWake)
    if (fd >= 0) close(fd);
}

bool OSCUdpSocket::RegisterService(const std::string& serviceName) {
  if (IsRegistered()) return true;
  OSCServiceRegistrar* registrar = OSCServiceRegistrar::Installed();
  if (!registrar) return false;
  std::unique_ptr<OSCServiceRegistrar::Registration> registration(
      registrar->Register(serviceName, kServiceType, fBoundPort));
  if (!registration) return false;
  const int fd = registration->SocketFD();
  if (fd == -1) return false;  // the registration is released
  fRegistration = std::move(registration);
  fRegistrationSocket.store(fd);
  return true;
}

void OSCUdpSocket::CloseRegistration() {
  // The daemon connection belongs to the registration, which closes it.
  fRegistrationSocket.store(-1);
  fRegistration.reset();
}

void OSCUdpSocket::MarkClosed() {
  // The descriptor itself is closed with the object, after the receive
  // thread has ended, so that no other socket can take its number while a
  // send or a wait may still name it.
  if (fOpen.exchange(false) && fUdpSocket >= 0) shutdown(fUdpSocket, SHUT_RDWR);
}

void OSCUdpSocket::Close() {
  MarkClosed();
  if (fWake[1] >= 0) {
    const char byte = 1;
    (void)!write(fWake[1], &byte, 1);
  }
}

bool OSCUdpSocket::WaitForClose(int milliseconds) {
  if (!IsOpen()) return true;
  pollfd wake{fWake[0], POLLIN, 0};
  poll(&wake, fWake[0] >= 0 ? 1 : 0, milliseconds);
  return !IsOpen();
}

int OSCUdpSocket::Receive(char* buffer, int size, OSCEndpoint& sender) {
  for (;;) {
    const int registration = fRegistrationSocket.load();
    if (registration == -1 || fUdpSocket < 0 || !IsOpen()) return 0;
    fd_set readable, exceptional;
    FD_ZERO(&readable);
    FD_ZERO(&exceptional);
    FD_SET(registration, &readable);
    FD_SET(fUdpSocket, &readable);
    FD_SET(registration, &exceptional);
    FD_SET(fUdpSocket, &exceptional);
    int highest = std::max(registration, fUdpSocket);
    if (fWake[0] >= 0) {
      FD_SET(fWake[0], &readable);
      highest = std::max(highest, fWake[0]);
    }
    if (select(highest + 1, &readable, nullptr, &exceptional, nullptr) < 0) {
      if (errno == EINTR) continue;
      MarkClosed();
      return 0;
    }
    if (!IsOpen()) return 0;
    if (FD_ISSET(registration, &exceptional)) {
      CloseRegistration();
      return 0;
    }
    if (FD_ISSET(fUdpSocket, &exceptional)) {
      MarkClosed();
      return 0;
    }
    if (FD_ISSET(registration, &readable) && fRegistration && fRegistration->ProcessResult() != 0) {
      CloseRegistration();
      return 0;
    }
    if (FD_ISSET(fUdpSocket, &readable)) {
      sockaddr_in source{};
      socklen_t length = sizeof(source);
      const ssize_t n = recvfrom(fUdpSocket, buffer, size_t(size), 0,
                                 reinterpret_cast<sockaddr*>(&source), &length);
      if (n < 0) {
        MarkClosed();
        return 0;
      }
      const uint32_t address = ntohl(source.sin_addr.s_addr);
      const uint32_t port = ntohs(source.sin_port);
      sender.address = address == 0 ? OSCEndpoint::kNone : address;
      sender.port = port == 0 ? OSCEndpoint::kNone : port;
      return int(n);
    }
  }
}

int OSCUdpSocket::SendTo(const OSCEndpoint& destination, const char* bytes, int count) {
  if (!IsOpen()) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(destination.address);
  address.sin_port = htons(uint16_t(destination.port));
  return int(sendto(fUdpSocket, bytes, size_t(count), MSG_NOSIGNAL,
                    reinterpret_cast<sockaddr*>(&address), sizeof(address)));
}
