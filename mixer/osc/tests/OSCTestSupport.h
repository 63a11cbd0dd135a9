// Shared pieces of the OSC tests: a device with a unique ID, a loopback
// receiver that catches what a client device sends, a registrar that
// stands for the zero-configuration daemon, and a reader of received
// packets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <oscpack/osc/OscReceivedElements.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "framework/items/Preference.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/osc/OSCEndpoint.h"
#include "mixer/osc/OSCServiceRegistrar.h"

namespace osctest {

constexpr uint32_t kLoopback = 0x7F000001u;

// A Device with a name and a unique ID, for the preference groups.
class OSCTestDevice : public model_test::TestDevice {
 public:
  OSCTestDevice(const char16_t* uid, uint32_t inputs = 8, uint32_t mixes = 4, uint32_t outputs = 8)
      : TestDevice(12, inputs, mixes, outputs) {
    fDeviceInfo.fUniqueID = UString(uid);
    fDeviceInfo.fName = UString(u"Desk\u00e9 8");
  }
};

// A UDP socket on 127.0.0.1 and an ephemeral port.
class LoopbackReceiver {
 public:
  LoopbackReceiver() {
    fSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
    fPort = ntohs(address.sin_port);
  }
  ~LoopbackReceiver() { close(fSocket); }

  OSCEndpoint Endpoint() const { return OSCEndpoint{kLoopback, fPort}; }
  uint16_t Port() const { return fPort; }

  // One datagram, waiting at most `milliseconds`; false when none came.
  bool Receive(std::string& packet, int milliseconds = 2000) {
    pollfd ready{fSocket, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return false;
    char buffer[65536];
    const ssize_t n = recv(fSocket, buffer, sizeof(buffer), 0);
    if (n < 0) return false;
    packet.assign(buffer, size_t(n));
    return true;
  }
  // True when nothing arrives within a short bounded wait.
  bool NothingPending(int milliseconds = 50) {
    pollfd ready{fSocket, POLLIN, 0};
    return poll(&ready, 1, milliseconds) == 0;
  }
  // Sends raw bytes to a port on 127.0.0.1 from this socket.
  void SendTo(uint16_t port, const char* bytes, size_t count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port);
    sendto(fSocket, bytes, count, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }

 private:
  int fSocket = -1;
  uint16_t fPort = 0;
};

// One message of a received packet, its argument as text.
struct Message {
  std::string address;
  std::string types;
  float value = 0.0f;
  std::string text;
};

struct Bundle {
  bool isBundle = false;
  uint64_t timeTag = 0;
  std::vector<Message> messages;
};

inline void ReadElements(const osc::ReceivedBundle& bundle, Bundle& out) {
  for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
    if (element->IsBundle()) {
      ReadElements(osc::ReceivedBundle(*element), out);
      continue;
    }
    osc::ReceivedMessage message(*element);
    Message m;
    m.address = message.AddressPattern();
    const char* tags = message.TypeTags();
    m.types = tags ? tags : "";
    if (message.ArgumentCount() > 0) {
      const osc::ReceivedMessageArgument first = *message.ArgumentsBegin();
      if (first.IsFloat()) m.value = first.AsFloat();
      if (first.IsString()) m.text = first.AsString();
    }
    out.messages.push_back(m);
  }
}

inline Bundle Parse(const std::string& packet) {
  Bundle out;
  osc::ReceivedPacket received(packet.data(), osc::osc_bundle_element_size_t(packet.size()));
  if (!received.IsBundle()) return out;
  out.isBundle = true;
  osc::ReceivedBundle bundle(received);
  out.timeTag = bundle.TimeTag();
  ReadElements(bundle, out);
  return out;
}

// Stands for the zero-configuration daemon: each registration's daemon
// connection is one end of a socket pair whose other end the test holds.
class TestRegistrar : public OSCServiceRegistrar {
 public:
  class PairRegistration : public Registration {
   public:
    PairRegistration() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fPair); }
    // Only the transport's end goes with the registration: the test may
    // still write to the daemon's end while the receive thread ends the
    // registration, so that end is closed with the registrar.
    ~PairRegistration() override { close(fPair[0]); }
    int SocketFD() override { return fPair[0]; }
    int PeerFD() const { return fPair[1]; }
    int ProcessResult() override { return -1; }  // any word from the "daemon" ends it

   private:
    int fPair[2] = {-1, -1};
  };

  TestRegistrar() { Install(this); }
  ~TestRegistrar() override {
    Install(nullptr);
    std::lock_guard<std::mutex> hold(fPeersLock);
    for (int peer : fPeers) close(peer);
  }

  Registration* Register(const std::string& serviceName, const char* type, uint16_t port) override {
    fLastName = serviceName;
    fLastType = type;
    fLastPort = port;
    auto* registration = new PairRegistration;
    fLastPeer = registration->PeerFD();
    {
      std::lock_guard<std::mutex> hold(fPeersLock);
      fPeers.push_back(registration->PeerFD());
    }
    ++fRegistrations;
    return registration;
  }

  std::string fLastName;
  std::string fLastType;
  uint16_t fLastPort = 0;
  std::atomic<int> fRegistrations{0};
  // The daemon's end of the last registration's connection.
  std::atomic<int> fLastPeer{-1};

 private:
  std::mutex fPeersLock;
  std::vector<int> fPeers;  // the daemon's ends, closed with the registrar
};

}  // namespace osctest
