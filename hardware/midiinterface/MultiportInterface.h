// A simulated multiport MIDI interface behind a pair of virtual WINMM ports
// named as its driver names them. It takes the host's messages on the port
// layer's thread (after the host's send returned) and answers at once.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "hardware/midiinterface/MultiportProtocol.h"

namespace platform::winmm {
class VirtualPortPair;
}

namespace hardware::midiinterface {

class MultiportInterface {
 public:
  // `portPrefix` goes in front of the driver's name ("2- " for a second
  // interface on some systems).
  explicit MultiportInterface(const MultiportIdentity& identity, const std::string& portPrefix = "");
  ~MultiportInterface();
  MultiportInterface(const MultiportInterface&) = delete;
  MultiportInterface& operator=(const MultiportInterface&) = delete;

  // The protocol under the interface's lock.
  template <typename F>
  auto With(F&& f) {
    std::lock_guard<std::mutex> hold(fLock);
    return f(fProtocol);
  }
  // Sends bytes to the host as the interface would (stray bytes, a lone F7).
  void SendToHost(const Bytes& bytes);
  // Runs the MTC generator for this long and sends its quarter frames.
  void RunMtc(int64_t milliseconds);
  const std::string& PortName() const { return fName; }

 private:
  std::string fName;
  std::mutex fLock;
  MultiportProtocol fProtocol;
  std::unique_ptr<platform::winmm::VirtualPortPair> fPorts;
};

}  // namespace hardware::midiinterface
