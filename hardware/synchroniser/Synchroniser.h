// A simulated synchroniser behind a pair of virtual WINMM ports named as
// the user's MIDI interface names them. It takes the host's messages on the
// port layer's thread (after the host's send returned) and answers at once.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "hardware/synchroniser/SynchroniserProtocol.h"

namespace platform::winmm {
class VirtualPortPair;
}

namespace hardware::synchroniser {

class Synchroniser {
 public:
  static constexpr const char* kDefaultPortName = "Chronvale DQV Port 1";

  explicit Synchroniser(const SynchroniserIdentity& identity = SynchroniserIdentity{},
                        const std::string& portName = kDefaultPortName);
  ~Synchroniser();
  Synchroniser(const Synchroniser&) = delete;
  Synchroniser& operator=(const Synchroniser&) = delete;

  // The protocol under the box's lock.
  template <typename F>
  auto With(F&& f) {
    std::lock_guard<std::mutex> hold(fLock);
    return f(fProtocol);
  }
  // Sends bytes to the host as the box would (stray bytes, a lone F7).
  void SendToHost(const Bytes& bytes);
  // A change on the box's front panel, reported when subscribed.
  void ChangeProperty(const Bytes& key, const Bytes& value);
  // Runs the MTC generator for this long and sends its quarter frames.
  void RunMtc(int64_t milliseconds);
  const std::string& PortName() const { return fName; }
  // Whether a program holds one of the box's ports open.
  bool HostAttached() const;

 private:
  std::string fName;
  std::mutex fLock;
  SynchroniserProtocol fProtocol;
  std::unique_ptr<platform::winmm::VirtualPortPair> fPorts;
};

}  // namespace hardware::synchroniser
