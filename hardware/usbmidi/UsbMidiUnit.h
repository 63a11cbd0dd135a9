// A simulated USB multiport MIDI interface, full speed (1 ms frames), of
// one of three families, each with its own descriptors and framing:
//
//   mask   (device subclass 3): interface 1 alternate 2, class 0xFF
//          subclass 3, with a class-specific descriptor (type 0x24: byte 4
//          the ports, byte 7 the ports with inputs, byte 9 bit 0 numbered
//          port names) and two interrupt endpoints (IN 0x81, OUT 0x02).
//          Both directions carry two header bytes (A0 00), then groups of a
//          mask byte and one byte for each port whose bit it sets, lowest
//          port first.
//   select (device subclass 1): the product string names the model (" AV",
//          " XT", "Micro"); interface 0, class 0xFF subclass 5 protocol
//          0xFF, interrupt IN 0x81 and isochronous OUT 0x02 of 16 bytes.
//          OUT packets: the data, 0xFF fill, a use counter, 00; the data
//          selects an output with F5 p (0: every output). IN packets: a
//          count byte, the data (F5 p before the bytes of another input),
//          0xFF fill. Each model speaks the interfaces' SysEx protocol
//          (identity, setups, sync, MMC) on port 0 and port 99, the AV
//          as model 3, the XT as 5, the Micro as 6; while its generator
//          runs (MMC deferred play) its quarter frames follow the answers.
//   single (device subclass 2): interface 0, class 0xFF subclass 3 protocol
//          0xFF, a pair of isochronous endpoints per USB port (IN 0x81 and
//          OUT 0x01, IN 0x82 and OUT 0x02); the packets are the bytes.
//
// Every output drains at 31250 baud (3.125 bytes a millisecond) from a
// buffer of kOutputBufferBytes; a byte that finds it full is dropped and
// counted. What leaves an output is kept as the byte stream a MIDI cable
// would carry. Bytes at an input reach the host in the next IN packets.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/midiinterface/MultiportProtocol.h"
#include "hardware/usb/UsbUnit.h"

namespace hardware {

class UsbMidiUnit : public UsbUnit {
 public:
  enum class Family { kMask, kSelect, kSingle };
  struct Profile {
    Family family = Family::kSingle;
    uint8_t subclass = 2;  // byte 5 of the device descriptor
    std::u16string product;
    // mask: the ports (descriptor byte 4), their outputs 0 to n - 1;
    // select: the outputs 1 to n; single: the USB ports.
    uint8_t outputs = 2;
    // mask: descriptor byte 7; select: the inputs 1 to n; single: unused.
    uint8_t inputs = 2;
    bool numbered = false;  // mask: descriptor byte 9 bit 0
    uint16_t maxPacket = 8;
    // The model answers the identity requests of the SysEx protocol.
    bool identity = false;
    midiinterface::MultiportIdentity id;
  };

  // The products of the simulated family (vendor 0x524E).
  static constexpr uint16_t kProductMask = 0x0201;
  static constexpr uint16_t kProductAv = 0x0202;
  static constexpr uint16_t kProductXt = 0x0203;
  static constexpr uint16_t kProductMicro = 0x0204;
  static constexpr uint16_t kProductSingle = 0x0205;
  static constexpr uint32_t kOutputBufferBytes = 256;
  static constexpr uint32_t kMilliBytesPerMs = 3125;
  static constexpr uint8_t kSyncPort = 99;

  static bool IsUsbMidi(uint32_t productId);
  static Profile ProfileOf(uint32_t productId);

  UsbMidiUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial, const Profile& profile);

  // ---- UsbUnit ----
  std::vector<uint8_t> ConfigurationDescriptorBytes(uint8_t index) const override;
  std::vector<uint8_t> StringDescriptorBytes(uint8_t index, uint16_t language) const override;
  bool SelectInterface(uint8_t interface, uint8_t alternate) override;
  void SetConfigured(bool configured) override;
  void BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  bool TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) override;
  uint32_t IsochIn(uint8_t endpoint, int64_t microframe, uint8_t* bytes, uint32_t room) override;
  void IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  bool IsHighSpeed() const override { return false; }

  const Profile& GetProfile() const { return fProfile; }
  // The device descriptor of a profile's product.
  static DeviceDescriptor DescriptorOf(uint16_t productId, const Profile& profile);

  // ---- what the tests look at ----
  // The bytes that left an output so far (drained up to the machine clock
  // now), and the bytes dropped at it because its buffer was full.
  std::vector<uint8_t> OutputBytes(uint32_t output);
  uint64_t Dropped(uint32_t output);
  // Bytes arriving at an input (mask: 0 to n - 1, select: 1 to n, single:
  // the USB port).
  void ReceiveAtInput(uint32_t input, const std::vector<uint8_t>& bytes);
  struct OutPacket {
    uint8_t endpoint;
    uint32_t frame;  // the frame the packet came in (frames since boot)
    std::vector<uint8_t> bytes;
  };
  // Every OUT packet with data, as it came.
  std::vector<OutPacket> OutPackets() const;
  void ClearOutPackets();
  bool Configured() const;
  // Times the host put the device back in the unconfigured state.
  uint32_t Unconfigures() const;
  // The SysEx protocol the unit speaks, under the unit's lock.
  template <typename F>
  auto WithProtocol(F&& f) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return f(fProtocol);
  }

 private:
  struct Output {
    std::deque<uint8_t> buffer;
    std::vector<uint8_t> sent;
    uint64_t dropped = 0;
    uint32_t credit = 0;  // thousandths of a byte the line may send
  };
  void DrainTo(uint32_t frame);
  void ToOutput(uint32_t output, uint8_t byte);
  void Route(uint8_t byte);
  void Tap(uint8_t byte);
  void Record(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length);
  bool TakeMaskPacket(std::vector<uint8_t>* message);
  bool TakeSelectPacket(std::vector<uint8_t>* message);
  // The MTC generator's quarter frames up to this frame, behind the
  // answers.
  void RunMtcTo(int64_t frame);

  Profile fProfile;
  mutable std::recursive_mutex fLock;
  std::map<uint32_t, Output> fOutputs;
  std::map<uint32_t, std::deque<uint8_t>> fInputs;
  std::deque<uint8_t> fReplies;  // the SysEx engine's answers, sent as port 0
  uint32_t fFrame = 0;          // the frame the outputs are drained to
  std::vector<OutPacket> fOutPackets;
  bool fConfigured = false;
  uint32_t fUnconfigures = 0;
  // OUT parsers: the mask family's state (1 expect a mask, 2 data) and
  // mask; the select family's output port and pending F5.
  int fMaskState = 1;
  uint8_t fMask = 0;
  uint8_t fOutPort = 0;
  bool fSelectPending = false;
  // IN: the select family's current input port (255 none yet), the last
  // input served, the frame of the last interrupt packet.
  uint32_t fInPort = 255;
  uint32_t fNextInput = 0;
  int64_t fLastInFrame = -1;
  int64_t fMtcFrame = -1;  // the frame the generator has run to
  // The SysEx engine's message in progress.
  std::vector<uint8_t> fTap;
  midiinterface::MultiportProtocol fProtocol;
};

}  // namespace hardware
