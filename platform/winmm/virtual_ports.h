// The device side of the virtual MIDI ports: a simulated device (or a test)
// plugs in a named pair of ports, feeds the bytes it sends to the
// programs' input port and receives what programs write to the output
// port. Destroying the pair unplugs both ports; handles still open on them
// fail from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::winmm {

class VirtualPortPair {
 public:
  // Receives every message a program sends, short or long, as bytes.
  using Receiver = std::function<void(const uint8_t* bytes, size_t length)>;

  // Adds an input port and an output port, both called `name` (at most 31
  // characters are reported).
  // With `withInput` or `withOutput` false the device has only the other
  // direction.
  explicit VirtualPortPair(const std::string& name, bool withInput = true, bool withOutput = true);
  ~VirtualPortPair();
  VirtualPortPair(const VirtualPortPair&) = delete;
  VirtualPortPair& operator=(const VirtualPortPair&) = delete;

  // Sends bytes towards the programs: they are cut into short messages
  // (running status understood, system-exclusive data dropped) and handed
  // to the input's callback on the layer's delivery thread.
  void Send(const std::vector<uint8_t>& bytes);
  void SetReceiver(Receiver receiver);
  const std::string& Name() const;
  // Whether a program holds the input or the output open.
  bool InputOpen() const;
  bool OutputOpen() const;

  struct Port;

 private:
  std::shared_ptr<Port> fIn;
  std::shared_ptr<Port> fOut;
};

// Blocks until every input message fed so far has been handed to its
// callback (or dropped); tests call it before they look at what arrived.
void WaitForDelivery();

}  // namespace platform::winmm
