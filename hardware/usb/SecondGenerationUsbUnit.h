// A simulated second-generation USB interface (products 3 and 4, the same
// number in idProduct and bcdDevice): its descriptors, its register file
// reached by big-endian messages on a pair of 16-byte bulk pipes, its
// status words, its 27-bit sample counter at 49,152,000 counts a second
// (drifting with the sample clock), and its isochronous streams.
//
// Descriptors: configuration index 1 with interface 0 and ten alternates.
// Alternate 0 has the bulk command OUT (0x01) and response IN (0x82)
// endpoints of 16-byte packets; alternates 1-9 add isochronous IN (0x84)
// and OUT (0x03) endpoints of the packet sizes {392, 408}, {584, 408},
// {392, 600}, {584, 600}, {776, 792}, {968, 792}, {776, 984}, {968, 984},
// {968, 1024}, and the notification IN endpoint (0x85, interrupt, 4-byte
// packets).
//
// Register messages (address and value big-endian):
//   read           0 sequence; 1 = 4; 2-5 address
//   write          0 sequence; 1 = 0; 2-5 address; 6-9 value
//   read response  0 sequence; 1 = 6; 2-5 address; 7-10 value (11 bytes)
//   write ack      0 sequence; 1 = 2; 2-5 address (6 bytes)
//   status word    1 = 0; 6-9 the word (10 bytes)
// Registers at 0xF0000000 + offset: 0x0B20 the version record, 0x0B30
// the unique id, 0x0B14 the configuration word (rate code in bits 3-4);
// a write of 2 to 0x0B1C stops the streams, which start again with the
// next isochronous packet of a streaming alternate.
//
// Isochronous IN, one packet a microframe: an 8-byte header (stamp A, the
// counter at the microframe's start: byte 2 bits 0-2 bits 24-26, byte 3
// bits 16-23, byte 0 bits 8-15, byte 1 bits 0-7; byte 2 bits 3-7 the
// frames sampled so far modulo 32; stamp B, the counter at the newest
// sampled frame, in bytes 6 (bits 0-2), 7, 4, 5 the same way; byte 6 bit
// 3 the error bit and bits 4-7 the tag). The first packet after a start
// is a restart (tag 0xC) with 15 frames waiting; a packet of g = 8 or 16
// frames (tag 0xD) goes out once g frames wait, else the header alone
// (tag 0xE). A frame: byte 0 bit 0 a MIDI byte in byte 2, bytes 4-5 the
// timecode edge word, the samples 24-bit big-endian from the sample
// offset.
//
// Isochronous OUT: a 24-byte header (tag in byte 20 bits 4-7: 0xD data,
// 0xE empty, 0xC format; the declared payload in bytes 16-17; byte 22
// bit 7 the period marker, which the unit answers with one notification;
// byte 22 bit 4 with its bits 0-3 and byte 23 the frame-duration header
// v - 1), then the frames. Bytes 1 (bit 3 set, bits 4-7 the high bits)
// and 3 of the first frame of each eighth of a packet give n - 1 for the
// n counts each frame of that eighth lasts; the unit plays its frames one
// after the other for those durations (its own frame period where none is
// written), counting an underrun when a frame comes after its turn.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/firewire/UnitStreams.h"
#include "hardware/usb/UsbUnit.h"

namespace hardware {

class SecondGenerationUsbUnit : public UsbUnit {
 public:
  static constexpr uint8_t kCommandOut = 0x01;
  static constexpr uint8_t kResponseIn = 0x82;
  static constexpr uint8_t kIsochOut = 0x03;
  static constexpr uint8_t kIsochIn = 0x84;
  static constexpr uint8_t kNotifyIn = 0x85;
  static constexpr uint8_t kConfigurationIndex = 1;
  static constexpr uint8_t kAlternates = 10;
  static constexpr uint32_t kAlternateSizes[kAlternates][2] = {
      {0, 0},     {392, 408}, {584, 408}, {392, 600}, {584, 600},
      {776, 792}, {968, 792}, {776, 984}, {968, 984}, {968, 1024}};
  static constexpr uint32_t kRegisterBase = 0xF0000000u;
  static constexpr uint32_t kVersionRecord = 0x0B20;
  static constexpr uint32_t kUniqueId = 0x0B30;
  static constexpr uint32_t kStreamStop = 0x0B1C;
  static constexpr uint32_t kConfigWord = 0x0B14;
  static constexpr double kCountRate = 49152000.0;
  static constexpr uint32_t kCountMask = 0x7FFFFFF;
  static constexpr uint32_t kRestartFrames = 15;
  static constexpr uint32_t kInHeaderBytes = 8;
  static constexpr uint32_t kOutHeaderBytes = 24;
  static constexpr int64_t kTicksPerMicroframe = UnitStreams::kTicksPerCycle;
  // How far behind the arrival of its first frame the unit starts playing.
  static constexpr double kPlayLatencyCounts = 49152.0;  // 1 ms

  static bool IsSecondGeneration(uint32_t productId) { return productId == 3 || productId == 4; }

  // The frames: slots and where the samples start, as the unit's layout
  // has them with its optical ports on S/PDIF.
  struct Frames {
    uint32_t inSlots = 16, inSampleOffset = 6, inputs = 14;
    uint32_t outSlots = 16, outSampleOffset = 6, outputs = 14;
  };

  SecondGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                          uint32_t firmware = 0x01020304);

  // ---- UsbUnit ----
  std::vector<uint8_t> ConfigurationDescriptorBytes(uint8_t index) const override;
  bool SelectInterface(uint8_t interface, uint8_t alternate) override;
  void BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  bool TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) override;
  uint32_t IsochIn(uint8_t endpoint, int64_t microframe, uint8_t* bytes, uint32_t room) override;
  void IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) override;
  bool TakeIsochOutcome(uint8_t endpoint, IsochOutcome* outcome) override;
  void ResetPort() override;

  static uint32_t FrameBytes(uint32_t slots) { return 4 * ((slots & 2) + 3 * (slots / 4)); }
  uint8_t Alternate() const;

  // ---- registers ----
  uint32_t Register(uint32_t offset) const;
  void SetRegister(uint32_t offset, uint32_t value);
  // The values written to a register since the last ClearAccesses.
  std::vector<uint32_t> WritesTo(uint32_t offset) const;
  void ClearAccesses();
  void SendStatusWord(uint32_t word);
  // The unit's own controls change bits of one of its registers (a front
  // panel switch: the optical ports' rate state of the main configuration
  // word, the assignment register's): the bits under `mask` become `bits`,
  // and the unit asks the host to poll it with a status word whose bit 30
  // is set (bit 1 reports the mixer link up, as the mixer units keep it;
  // the low bytes carry no MIDI byte: 0x02 and 0x00 start no message).
  static constexpr uint32_t kPollRequestWord = 0x40000002u;
  void ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits);

  // ---- streams ----
  bool IsStreaming() const;
  uint32_t RateCode() const;
  uint32_t NominalRate() const;
  uint32_t FramesPerPacket() const;
  void SetDriftPpm(double ppm);
  // The inputs' signals (the words of UnitStreams::SetSources), from the
  // next stream start on; ChangeSignalSources also changes them under a
  // running stream (a cable pulled or plugged). False for a word not
  // understood.
  void SetSignalSources(std::vector<std::string> sources);
  bool ChangeSignalSources(std::vector<std::string> sources);
  // The sync word the unit sends in its input frames while on: every 80
  // frames a cycle of 47 idle frames (byte 0 bit 1 set), a start bit (bit
  // 1 clear) and 32 data bits, most significant first, a 1 sent as bit 1
  // clear. The word is the number of the frame after its last bit (frames
  // counted from the stream's start) plus 5,760,063, so the host's decoder
  // (the word less the frames it counted in its period up to the last bit,
  // less 5,760,063) finds the number of its period's first frame.
  static constexpr uint32_t kSyncCycle = 80;
  static constexpr uint32_t kSyncIdle = 47;
  static constexpr uint32_t kSyncOffset = 5760063;
  void SendSyncWords(bool on);
  // The input frames sent since the stream started.
  uint64_t FramesSent() const;
  void QueueMidiIn(const std::vector<uint8_t>& bytes);
  // The counter (27 bits) at a machine time (offset ticks from cycle 0).
  uint32_t CountAt(int64_t ticks) const;
  std::vector<int32_t> Capture(uint32_t output) const;
  std::vector<uint8_t> HeardMidi() const;
  uint64_t Underruns() const;
  // Packets whose declared payload and length disagree.
  uint64_t LengthMismatches() const;
  uint64_t OutPackets() const;
  uint64_t EmptyOutPackets() const;
  uint64_t DataOutPackets() const;
  uint64_t FormatPackets() const;
  uint64_t Markers() const;
  uint64_t Starts() const;
  // The last frame-duration header (v - 1), -1 before one came.
  int32_t DurationHeader() const;
  // The durations (n) written into the frames, the last few hundred.
  std::vector<uint32_t> Durations() const;
  // How far the playing runs ahead of the counter now, in counts (the
  // drift between the host's durations and the unit's clock shows here),
  // and its least and greatest value since the first frame played.
  double PlayLead(int64_t ticks) const;
  double LeastLead() const;
  double GreatestLead() const;
  // The tags of the last packets heard (byte 20 bits 4-7), oldest first.
  std::vector<uint8_t> RecentTags() const;

  // ---- test modes ----
  // The next `count` input packets carry the error bit.
  void SetErrorBit(uint32_t count);
  // The next transfer on an endpoint completes with an NT status, or with
  // `errors` packets counted in error.
  void FailNextTransfer(uint8_t endpoint, uint32_t status, uint32_t errors);
  // The sample counter jumps by `counts` (both stamps from the next
  // packet on); the samples themselves go on unbroken.
  void JumpCounter(int32_t counts);
  // While frozen both stamps keep the count of the first packet after
  // the freeze: the host sees a clock that does not move and cannot
  // calibrate on it.
  void FreezeCounter(bool frozen);
  // While held the unit takes no output packets: the bus completes no
  // transfer of the isochronous OUT endpoint (and no period marker comes
  // back as a notification).
  void HoldOutput(bool held);
  bool HoldsIsoch(uint8_t endpoint) const override;

 private:
  void Answer(int64_t microframe, std::vector<uint8_t> reply);
  void ApplyWrite(uint32_t offset, uint32_t value);
  void StartStreams(int64_t microframe);
  double CountsAt(double ticks) const;  // unmasked, from the start

  Frames fFrames;
  mutable std::recursive_mutex fLock;
  std::map<uint32_t, uint32_t> fRegisters;
  std::map<uint32_t, std::vector<uint32_t>> fWrites;
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> fResponses;
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> fNotifications;
  std::map<uint8_t, std::deque<IsochOutcome>> fOutcomes;
  uint8_t fAlternate = 0;
  double fDriftPpm = 0;
  std::vector<std::string> fSources;
  std::unique_ptr<UnitStreams> fStreams;
  bool fStreaming = false;
  uint64_t fStarts = 0;
  int64_t fStartTicks = 0;
  uint32_t fCountBase = 0;
  uint32_t fG = 8;
  uint64_t fSampled = 0;
  uint64_t fSent = 0;
  bool fSyncWords = false;
  bool fRestarted = false;
  uint32_t fErrorBits = 0;
  bool fFrozen = false;
  uint32_t fFrozenCount = 0;
  bool fFrozenTaken = false;
  bool fHeld = false;
  std::deque<uint8_t> fMidiIn;
  std::vector<uint8_t> fHeardMidi;
  bool fPlaying = false;
  double fPlayAt = 0;  // unmasked counts from the start
  double fLeast = 0, fGreatest = 0;
  uint32_t fDuration = 0;
  uint64_t fUnderruns = 0;
  uint64_t fMismatches = 0;
  uint64_t fOutPackets = 0, fEmptyOut = 0, fDataOut = 0, fFormatOut = 0, fMarkers = 0;
  int32_t fDurationHeader = -1;
  std::deque<uint32_t> fDurations;
  std::deque<uint8_t> fTags;
};

}  // namespace hardware
