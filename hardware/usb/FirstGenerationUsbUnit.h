// A simulated first-generation USB interface (products 48, 51, 53, 55, 57,
// 69, 71 and 87): its descriptors, its register file reached by messages
// on a pair of bulk pipes, its status and block notifications, the
// sample-position word on its notification pipe, and its isochronous
// streams on its own 60 MHz device counter.
//
// Descriptors: configuration 0 with interface 0. Alternate 0 has the bulk
// command OUT (0x01) and response IN (0x82) endpoints; alternates 1, 2 and
// 3 (rate multipliers 1, 2 and 4) add isochronous OUT (0x03), isochronous
// IN (0x84) and the notification IN endpoint (0x85, interrupt), the
// isochronous wMaxPacketSize giving up to three transactions a microframe
// in bits 11-12.
//
// Register messages (little-endian words):
//   read           0 sequence; 1 = 4; 2-5 address
//   write          0 sequence; 1 = 0; 4-7 address; 8-11 value
//   block write    0 sequence; 1 = 1; 2 length n; 4-7 address; 8.. data
//   read response  0 sequence; 1 = 6; 4-7 address; 8-11 value (12 bytes)
//   write ack      0 sequence; 1 = 2; 3-6 address (8 bytes)
//   status word    1 = 0; 4-7 0x444400; 8-11 the word (12 bytes)
//   status block   1 = 1; 2 length n; 4-7 0x888800; 8.. data
// Registers are at 0xF0000000 + offset; 0x0B00 is the control quadlet
// (start when bits 0xC0C00000 are set, its low byte the host's stream word,
// 8 frames a unit: the notification pipe then carries the big-endian
// device count of every 8 x word-th frame as it is sampled), 0x0B14 the
// configuration word with the rate field. Other addresses of a block write
// go to the block handler (the mixer-message port), which may refuse one:
// the unit then sends no acknowledgement. A write hook sees every register
// write after it landed, and frame hooks see each talked frame (whole,
// from its count) and each heard frame's outputs (a unit's effects mixer).
//
// Isochronous IN (one packet of g = 8, 16 or 32 frames when its last frame
// has been sampled, else an empty packet), per frame of Q quadlets: 0-3
// the frame's device count, big-endian; 4 a byte of the packet's tick
// stamp (the device count at the start of its microframe) and 5 its index
// (bits 0-1), valid bit 2 and the microframe's low 5 bits (bits 3-7) in
// frames 0-3; 6-7 the timecode event word; 9 a MIDI byte and 10 bit 0 its
// flag; 11 0xAA in the first frame; the samples, 24-bit big-endian, from
// the sample offset. Isochronous OUT frames are presented at their
// big-endian stamps (device counts); empty packets and late frames count.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/firewire/UnitStreams.h"
#include "hardware/usb/UsbUnit.h"

namespace hardware {

class FirstGenerationUsbUnit : public UsbUnit {
 public:
  static constexpr uint8_t kCommandOut = 0x01;
  static constexpr uint8_t kResponseIn = 0x82;
  static constexpr uint8_t kIsochOut = 0x03;
  static constexpr uint8_t kIsochIn = 0x84;
  static constexpr uint8_t kNotifyIn = 0x85;
  static constexpr uint32_t kRegisterBase = 0xF0000000u;
  static constexpr uint32_t kControlQuadlet = 0x0B00;
  static constexpr uint32_t kConfigWord = 0x0B14;
  static constexpr uint32_t kStartBits = 0xC0C00000u;
  static constexpr uint32_t kStatusTag = 0x444400;
  static constexpr uint32_t kBlockTag = 0x888800;
  static constexpr double kDeviceCountRate = 60000000.0;
  static constexpr int64_t kTicksPerMicroframe = UnitStreams::kTicksPerCycle;

  static bool IsFirstGeneration(uint32_t productId);

  struct Profile {
    uint32_t rateFieldMask = 0x700;
    uint32_t rateFieldShift = 8;
    // Frame layout: slots of the IN and OUT frames, where the samples
    // start in a frame (bytes from the frame's start) and the channels.
    uint32_t inSlots = 12;
    uint32_t inSampleOffset = 12;
    uint32_t inputs = 8;
    uint32_t outSlots = 12;
    uint32_t outSampleOffset = 12;
    uint32_t outputs = 8;
    // MIDI data and flag bytes of the OUT frames (8 and 6 on the models
    // of codes 6, 9 and 21).
    uint32_t outMidiData = 9;
    uint32_t outMidiFlag = 10;
    // Units whose frames change with the rate: the layout at 1x, 2x and
    // 4x in place of the one above.
    struct Frames {
      uint32_t inSlots, inSampleOffset, inputs, outSlots, outSampleOffset, outputs;
    };
    bool byRate = false;
    Frames at[3] = {};
    Frames FramesAt(uint32_t multiplier) const;
  };
  // The profile of a product (frames as its model's layout has them).
  static Profile ProfileOf(uint32_t productId);

  // How the unit answers the next register requests (tests).
  enum class Reply { kNormal, kDrop, kWrongKind, kLate };

  FirstGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial);
  FirstGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                         const Profile& profile);

  // ---- UsbUnit ----
  std::vector<uint8_t> ConfigurationDescriptorBytes(uint8_t index) const override;
  bool SelectInterface(uint8_t interface, uint8_t alternate) override;
  void BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  bool TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) override;
  uint32_t IsochIn(uint8_t endpoint, int64_t microframe, uint8_t* bytes, uint32_t room) override;
  void IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  void ResetPort() override;

  // Frame bytes of `slots` slots: Q = (n & 2) + 3 (n / 4) quadlets.
  static uint32_t FrameBytes(uint32_t slots) { return 4 * ((slots & 2) + 3 * (slots / 4)); }
  // The isochronous capacity of an alternate's IN and OUT endpoints
  // ((wMaxPacketSize & 0x7FF) x (1 + bits 11-12)); 0 for none.
  uint32_t AlternateCapacity(uint8_t alternate, bool in) const;
  uint8_t Alternate() const;

  // ---- registers and messages ----
  uint32_t Register(uint32_t offset) const;
  void SetRegister(uint32_t offset, uint32_t value);
  // False refuses the block (no acknowledgement goes back).
  using BlockHandler = std::function<bool(uint32_t address, const uint8_t* bytes, uint32_t length)>;
  void SetBlockHandler(BlockHandler handler);
  using WriteHook = std::function<void(uint32_t offset, uint32_t value)>;
  void SetWriteHook(WriteHook hook);
  // From the next packet on.
  void SetFrameHooks(FrameHooks hooks);
  // Every message that came in on the command endpoint, as it came.
  std::vector<std::vector<uint8_t>> Received() const;
  // The next `count` requests are answered the given way; kLate delays
  // the answer by `lateMicroframes`.
  void SetReply(Reply reply, int count, int64_t lateMicroframes = 0);
  // A status word or block on the response pipe (due now), or any raw
  // message there (a test's malformed one).
  void SendStatusWord(uint32_t word);
  // The unit's own controls change bits of one of its registers (a front
  // panel switch: the optical ports' rate state of the main configuration
  // word, the assignment register's): the bits under `mask` become `bits`,
  // and the unit asks the host to poll it with a status word whose bit 30
  // is set (bit 1 reports the mixer link up, as the mixer units keep it;
  // the low bytes carry no MIDI byte: 0x02 and 0x00 start no message).
  static constexpr uint32_t kPollRequestWord = 0x40000002u;
  void ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits);
  void SendStatusBlock(const uint8_t* bytes, uint32_t length);
  void SendRaw(std::vector<uint8_t> message);

  // ---- streams ----
  bool IsStreaming() const;
  uint32_t RateCode() const;
  uint32_t NominalRate() const;
  uint32_t FramesPerPacket() const;
  void SetDriftPpm(double ppm) { fDriftPpm = ppm; }
  void SetSignalSources(std::vector<std::string> sources) { fSources = std::move(sources); }
  // MIDI bytes the unit sends the host, one a frame, from the next packet.
  void QueueMidiIn(const std::vector<uint8_t>& bytes);
  std::vector<int32_t> Capture(uint32_t output) const;
  uint64_t LateFrames() const;
  uint64_t EmptyOutPackets() const;
  uint64_t OutPackets() const;
  std::vector<uint8_t> HeardMidi() const;
  uint64_t PositionWordsSent() const;
  const Profile& GetProfile() const { return fProfile; }
  // The device counter at a machine time (offset ticks from cycle 0).
  uint32_t DeviceCountAt(int64_t ticks) const;

 private:
  struct Pending {
    int64_t due;
    std::vector<uint8_t> bytes;
  };
  void Answer(int64_t microframe, std::vector<uint8_t> reply);
  void ApplyWrite(int64_t microframe, uint32_t offset, uint32_t value);
  void StartStreams(int64_t microframe);
  uint32_t FrameCount(uint64_t frame) const;

  Profile fProfile;
  // The frames of the streams running (or of the next start).
  Profile::Frames fFrames = {};
  mutable std::recursive_mutex fLock;
  std::map<uint32_t, uint32_t> fRegisters;
  BlockHandler fBlockHandler;
  WriteHook fWriteHook;
  FrameHooks fFrameHooks;
  std::vector<std::vector<uint8_t>> fReceived;
  std::deque<Pending> fResponses;
  std::deque<std::vector<uint8_t>> fNotifications;
  Reply fReply = Reply::kNormal;
  int fReplyCount = 0;
  int64_t fLateMicroframes = 0;
  uint8_t fAlternate = 0;
  double fDriftPpm = 0;
  std::vector<std::string> fSources;
  std::unique_ptr<UnitStreams> fStreams;
  bool fStreaming = false;
  int64_t fStartTicks = 0;
  uint32_t fCountBase = 0;
  uint32_t fG = 8;
  uint64_t fSent = 0;
  uint32_t fPeriodFrames = 0;
  uint64_t fNextPosition = 0;
  uint64_t fPositionWords = 0;
  std::deque<uint8_t> fMidiIn;
  std::vector<uint8_t> fHeardMidi;
  uint64_t fOutPackets = 0;
  uint64_t fEmptyOut = 0;
};

}  // namespace hardware
