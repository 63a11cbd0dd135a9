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
  // (running status understood) and handed to the input's callback on the
  // layer's delivery thread. System-exclusive data F0 ... F7 goes into the
  // program's input buffers (MIM_LONGDATA); a status byte other than a
  // real-time one cuts it short, and a lone F7 arrives as a one-byte buffer.
  void Send(const std::vector<uint8_t>& bytes);
  // From now on what programs write to the output reaches the receiver on
  // the layer's delivery thread, after midiOutLongMsg returned (as from a
  // driver that sends on its own thread); headers turn MHDR_DONE then.
  // Short and long messages keep their order.
  void SetAsynchronousOutput(bool asynchronous);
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
// callback (or dropped), and every asynchronous output message to its
// device; tests call it before they look at what arrived.
void WaitForDelivery();

}  // namespace platform::winmm
