#include "mixer/osc/OSCUdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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
  if (!IsOpen()) return false;
  OSCServiceRegistrar* registrar = OSCServiceRegistrar::Installed();
  if (!registrar) return false;
  // The daemon may take seconds to answer: the receive thread goes on
  // reading meanwhile.
  std::unique_ptr<OSCServiceRegistrar::Registration> registration(
      registrar->Register(serviceName, kServiceType, fBoundPort));
  if (!registration) return false;
  const int fd = registration->SocketFD();
  if (fd == -1) return false;  // the registration is released
  {
    std::lock_guard<std::mutex> lock(fRegistrationLock);
    fRegistration = std::move(registration);
    fRegistrationSocket.store(fd);
  }
  Wake();
  return true;
}

void OSCUdpSocket::CloseRegistration() {
  // The daemon connection belongs to the registration, which closes it.
  std::unique_ptr<OSCServiceRegistrar::Registration> ended;
  std::lock_guard<std::mutex> lock(fRegistrationLock);
  fRegistrationSocket.store(-1);
  ended = std::move(fRegistration);
}

void OSCUdpSocket::MarkClosed() {
  // The descriptor itself is closed with the object, after the receive
  // thread has ended, so that no other socket can take its number while a
  // send or a wait may still name it.
  if (fOpen.exchange(false) && fUdpSocket >= 0) shutdown(fUdpSocket, SHUT_RDWR);
}

void OSCUdpSocket::Wake() {
  if (fWake[1] >= 0) {
    const char byte = 1;
    (void)!write(fWake[1], &byte, 1);
  }
}

void OSCUdpSocket::Close() {
  MarkClosed();
  Wake();
}

bool OSCUdpSocket::WaitForClose(int milliseconds) {
  if (!IsOpen()) return true;
  pollfd wake{fWake[0], POLLIN, 0};
  poll(&wake, fWake[0] >= 0 ? 1 : 0, milliseconds);
  return !IsOpen();
}

int OSCUdpSocket::Receive(char* buffer, int size, OSCEndpoint& sender) {
  // Datagrams are read whether or not the service is registered: clients
  // entered by hand work without a daemon.
  for (;;) {
    if (fUdpSocket < 0 || !IsOpen()) return 0;
    const int registration = fRegistrationSocket.load();
    pollfd fds[3] = {{fUdpSocket, POLLIN, 0}, {fWake[0], POLLIN, 0}, {registration, POLLIN, 0}};
    const nfds_t count = registration > 0 ? 3 : 2;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      MarkClosed();
      return 0;
    }
    if (!IsOpen()) return 0;
    if (fds[1].revents) {
      char drained[16];
      while (read(fWake[0], drained, sizeof(drained)) > 0) {
      }
      return 0;  // a new registration (or the end): the caller waits again
    }
    if (count == 3 && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      CloseRegistration();
      return 0;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      MarkClosed();
      return 0;
    }
    if (count == 3 && (fds[2].revents & POLLIN)) {
      int result = 0;
      {
        std::lock_guard<std::mutex> lock(fRegistrationLock);
        if (fRegistration && fRegistrationSocket.load() == registration) result = fRegistration->ProcessResult();
      }
      if (result != 0) {
        CloseRegistration();
        return 0;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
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
