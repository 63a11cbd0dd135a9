// A simulated interface on PCI Express (the Tavrikx, product 71): two
// memory windows and an interrupt line, one page of host memory it is told
// about (timing ring, command buffer, message ring), its own 32-bit register
// space reached through command records, and the frame rings it masters
// over scatter-gather tables.
//
// Window 0: 0x000 doorbell (the length of the command now in the command
// buffer), 0x404/0x408/0x40C the bus addresses of the command buffer, the
// message ring and the timing ring. Window 1: offset 0 acknowledges a
// level-triggered interrupt.
//
// Shared page: timing ring of 12 x 16 bytes (byte 0 sequence, flags at 4 with
// bit 1 set, device count at 8); command buffer of 256 bytes; message ring
// of 12 x 260 bytes (byte 0 sequence, byte 1 kind, then the body). Command
// records: read {s, 4, address}, write {s, 0, 0, 0, address, value}, block
// {s, 1, n, 0, address, n bytes}; replies go to the next message slot with
// the command's sequence byte: kind 6 {address at 4, value at 8}, kind 2
// {address at 3}. Status words are kind 0 {4 at 4, value at 8}, status
// blocks kind 1 {length at 2, 8 at 4, data from 8}; their sequence bytes
// have bit 7 set, so they never pass for a reply.
//
// Registers: 0xF0000000 firmware version, 0xF0000002 product, 0xF0000004
// unit id; 0x0100010B stream control {flags, control} (flags bits 16-31 the
// timing interval less one, in 64-frame units with bit 0 set, else 48-frame
// units; control bit 0 running, bit 1 timing entries wanted); 0x01000101 and
// 0x01000102 the receive and transmit table addresses {high, low},
// 0x01000103/0x01000104 their lengths; 0x01000105 then 0x01000106 start the
// frame DMA, 0x01000107/0x01000108 stop it; 0x01000009 stops the device.
//
// The device count runs at 124,691,000 Hz of the unit's own clock (which
// drifts against the machine's by the set ppm); frames run at the base rate.
//
// Receive frames: the device count at entry byte 0, then 120 data bytes.
// Without signal sources the data is the loopback of the transmit frame
// played (or a counter per channel); with them the inputs' samples, 24-bit
// big-endian at the frame layout's input offset, 3 bytes apart. MIDI rides
// at data bytes 3-4. The timecode input (an LTC track) is sent as edge
// events in data bytes 0-1, a 16-bit little-endian word: bit 12 marks a
// frame in which the signal changed level, bits 1-11 give the change's
// place after the frame's instant in half ticks of 49.152 MHz. Hooks see
// each receive frame's data (a model's meter bytes) and each played frame's
// outputs before they are captured (a model's mix).
//
// A unit with a timecode input wired posts a status word (kind 0) at the
// first timing entry after the host started it and after each change at
// that input: bit 1 set (its clock runs), bit 3 set while timecode arrives.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "hardware/firewire/UnitStreams.h"
#include "hardware/pcie/PcieUnit.h"

namespace hardware {

class LtcSignal;

class ThunderboltUnit : public PcieUnit {
 public:
  static constexpr uint32_t kProductTavrikx = 71;
  static constexpr uint32_t kCountsPerSecond = 124'691'000;
  static constexpr uint32_t kTimingEntries = 12;
  static constexpr uint32_t kTimingEntryBytes = 16;
  static constexpr uint32_t kCommandBytes = 256;
  static constexpr uint32_t kMessageEntries = 12;
  static constexpr uint32_t kMessageEntryBytes = 260;
  static constexpr uint32_t kFrameEntryBytes = 128;
  static constexpr uint32_t kFrameDataBytes = 120;

  static constexpr uint32_t kRegFirmware = 0xF0000000;
  static constexpr uint32_t kRegProduct = 0xF0000002;
  static constexpr uint32_t kRegUnitId = 0xF0000004;
  static constexpr uint32_t kRegStreamControl = 0x0100010B;
  static constexpr uint32_t kRegReceiveTable = 0x01000101;
  static constexpr uint32_t kRegTransmitTable = 0x01000102;
  static constexpr uint32_t kRegReceiveTableLength = 0x01000103;
  static constexpr uint32_t kRegTransmitTableLength = 0x01000104;
  static constexpr uint32_t kRegDmaStart1 = 0x01000105;
  static constexpr uint32_t kRegDmaStart2 = 0x01000106;
  static constexpr uint32_t kRegDmaStop1 = 0x01000107;
  static constexpr uint32_t kRegDmaStop2 = 0x01000108;
  static constexpr uint32_t kRegDeviceStop = 0x01000009;
  // The configuration word: bits 8-10 the rate code (0-5: 44.1, 48, 88.2,
  // 96, 176.4, 192 kHz), which the unit's clock takes at once when no frame
  // DMA runs, else when the DMA starts again.
  static constexpr uint32_t kRegConfigWord = 0xF0000B14;

  // How the unit misbehaves on the next commands (tests of the host's
  // checks).
  enum class Fault { kNone, kWrongSequence, kNoReply };

  // One command as the unit read it from the command buffer.
  struct Command {
    std::vector<uint8_t> bytes;  // exactly the doorbell's length
  };

  // One data segment of a frame ring, as the unit found it in a table.
  struct Segment {
    uint64_t address;
    uint32_t length;
    bool highFlag;  // bit 13 of the element's length word
  };
  // What the unit found walking a table: the segments in order, and the
  // table's shape (blocks, elements per block, whether the last links to
  // the first, whether a block crossed a page).
  struct TableWalk {
    std::vector<Segment> segments;
    std::vector<uint32_t> elementsPerBlock;
    bool closed = false;
    bool blockCrossesPage = false;
    bool ok = false;
  };

  ThunderboltUnit(std::string name, uint64_t serial, uint32_t product = kProductTavrikx,
                  uint32_t firmware = 0x01020304);
  // With the configuration-space identity of a machine description.
  ThunderboltUnit(std::string name, const Identity& identity, uint64_t serial, uint32_t firmware);

  std::vector<Bar> Bars() const override;
  bool HasInterrupt() const override { return true; }
  bool InterruptLatched() const override { return fLatched; }
  uint32_t ReadBar(uint32_t bar, uint32_t offset, uint32_t width) override;
  void WriteBar(uint32_t bar, uint32_t offset, uint32_t width, uint32_t value) override;
  int64_t NextDue() const override;
  void Advance(int64_t now) override;

  // Settings (before the host starts it).
  void SetLatchedInterrupt(bool latched) { fLatched = latched; }
  void SetDriftPpm(double ppm) { fDriftPpm = ppm; }
  // The sample rate the unit runs at (the host sets it through the model's
  // registers, which this unit does not decode).
  void SetSampleRate(uint32_t hz) { fRate = hz; }
  uint32_t SampleRate() const;
  // Channels of the receive frames (3 bytes each from data byte 8 of the
  // entry, MIDI at data bytes 3-4 excluded): a counter signal, or the
  // transmit frames played back.
  void SetLoopback(bool on) { fLoopback = on; }
  // A 24-bit frame counter at this byte of every receive frame's data, over
  // the loopback (negative: none), so a reader knows which frames it got.
  void SetCounterAt(int dataOffset) { fCounterAt = dataOffset; }
  void SetFault(Fault fault, int count = 1);
  // A register of the unit's space, as the host would read it.
  uint32_t Register(uint32_t address) const;
  void SetRegister(uint32_t address, uint32_t value);

  // ---- what a model adds to the unit ----
  // Takes a block command to an address the unit does not decode itself;
  // false refuses it (no reply goes back).
  using BlockHandler = std::function<bool(uint32_t address, const uint8_t* bytes, uint32_t length)>;
  void SetBlockHandler(BlockHandler handler);
  // Sees every quadlet write after it landed.
  using WriteHook = std::function<void(uint32_t address, uint32_t value)>;
  void SetWriteHook(WriteHook hook);
  // `talked` sees each receive frame's 120 data bytes after the samples
  // are in; `heard` each played frame's outputs (the frame layout's) before
  // the capture, written back into the frame.
  void SetFrameHooks(FrameHooks hooks);
  // Where the samples sit in the data area at a rate (sendSampleOffset and
  // inputs, listenSampleOffset and outputs of the layout); by default
  // inputs and outputs from data byte 8, 37 of each.
  void SetFrameLayout(std::function<StreamLayout(uint32_t rate)> layoutFor);
  // The inputs' signals (the words of UnitStreams::SetSources); empty for
  // the loopback. False when a word was not understood.
  bool SetSignalSources(std::vector<std::string> sources);
  // The signal at the timecode input: "" (none) or "ltc:<fps>" (24, 25 or
  // 30 frames a second from 01:00:00:00, on the unit's clock). False, and
  // no timecode, for another word.
  bool SetTimecodeSource(const std::string& word);
  // Edge events sent since the start.
  uint64_t EdgesSent() const { return fEdges.load(); }

  // Posts a status word or block into the message ring (any thread). A
  // block's length field may claim more than it carries (`claimed`, 0: the
  // real length), so the host's bounds are tested.
  void PostStatusWord(uint32_t value);
  // The unit's own controls change bits of one of its registers (a front
  // panel switch: the optical ports' rate state of the main configuration
  // word, the assignment register's): the bits under `mask` become `bits`,
  // and the unit asks the host to poll it with a status word whose bit 30
  // is set (bit 1 reports the mixer link up, as the mixer units keep it;
  // the low bytes carry no MIDI byte: 0x02 and 0x00 start no message).
  static constexpr uint32_t kPollRequestWord = 0x40000002u;
  // `address` as Register takes it.
  void ChangeOnPanel(uint32_t address, uint32_t mask, uint32_t bits);
  // The status word the unit reports its state with.
  uint32_t StateWord() const;
  void PostStatusBlock(const uint8_t* data, uint32_t length, uint32_t claimed = 0);

  // What the unit saw.
  std::vector<Command> Commands() const;
  uint32_t Doorbells() const { return fDoorbells.load(); }
  uint32_t InterruptsRaised() const { return fRaised.load(); }
  uint32_t Acknowledges() const { return fAcks.load(); }
  uint32_t TimingEntriesPosted() const { return fTimingPosted.load(); }
  // The device count of the last timing entry posted.
  uint32_t LastTimingCount() const { return fLastTimingCount.load(); }
  bool Running() const;
  bool DmaRunning() const;
  uint32_t IntervalFrames() const;
  TableWalk ReceiveTable() const;
  TableWalk TransmitTable() const;
  // Transmit entries played with a valid stamp, those whose stamp had
  // already passed, and frames that came with no stamp.
  uint64_t FramesPlayed() const { return fPlayed.load(); }
  uint64_t FramesLate() const { return fLate.load(); }
  uint64_t FramesUnstamped() const { return fUnstamped.load(); }
  // The MIDI bytes the host sent in transmit frames, in frame order.
  std::vector<uint8_t> MidiOut() const;
  // A MIDI byte to send in the next receive frame.
  void SendMidi(uint8_t byte);
  // Samples played on an output channel (24-bit, in order), kept up to
  // `limit` per channel once capturing.
  void CaptureOutputs(uint32_t channels, size_t limit, uint32_t dataOffset = 8);
  std::vector<int32_t> Captured(uint32_t channel) const;
  // The device count now (of the unit's own clock).
  uint32_t CountAt(int64_t now) const;

 private:
  void RunCommand(int64_t now);
  void PostMessage(const uint8_t* bytes, uint32_t length);
  void PostTiming(uint32_t count);
  void Interrupt();
  void WriteStreamControl(uint32_t flags, uint32_t control, int64_t now);
  // The unit's clock runs at `hz` from `now` on, its count continuing.
  void ApplyRate(uint32_t hz, int64_t now);
  void WriteRegister(uint32_t address, uint32_t value, int64_t now);
  TableWalk Walk(uint64_t address, uint32_t length) const;
  void StartDma(int64_t now);
  void RunFrames(int64_t now);
  uint8_t* FrameEntry(const TableWalk& walk, uint64_t index, uint8_t* scratch, bool* split) const;
  void PutFrameEntry(const TableWalk& walk, uint64_t index, const uint8_t* entry);
  uint8_t* Page(uint32_t offset, uint32_t length) const;
  int64_t FrameTime(uint64_t frame) const;  // machine time of device frame n
  uint32_t CountOfFrame(uint64_t frame) const;
  uint64_t FirstFrameFrom(int64_t now) const;  // the first frame at or after `now`
  // The layout and the sources for the rate the frames run at.
  void PrepareFrames();

  mutable std::recursive_mutex fLock;
  bool fLatched = true;
  double fDriftPpm = 0;
  uint32_t fRate = 48000;
  // A rate the host asked for while the frame DMA ran (0: none).
  uint32_t fPendingRate = 0;
  bool fLoopback = true;
  std::array<uint32_t, 0x400> fWindow{};
  std::vector<std::pair<uint32_t, uint32_t>> fRegisters;
  int64_t fDoorbellAt = INT64_MAX;
  uint32_t fDoorbellLength = 0;
  std::vector<Command> fCommands;
  Fault fFault = Fault::kNone;
  int fFaultCount = 0;
  uint32_t fMessageSlot = 0;
  uint8_t fStatusSequence = 0;
  uint32_t fTimingSlot = 0;
  uint8_t fTimingSequence = 0;
  bool fAsserted = false;
  bool fPendingWhileAsserted = false;
  // Device time: frame 0 of the unit's clock at machine time fEpoch.
  int64_t fEpoch = 0;
  uint32_t fCountBase = 0x10000000;
  uint32_t fFlags = 0;
  uint32_t fControl = 0;
  uint64_t fNextTimingFrame = 0;
  bool fDma = false;
  uint64_t fDmaFrame = 0;  // next device frame the rings carry
  uint64_t fRingIndex = 0;
  uint64_t fRxTable = 0, fTxTable = 0;
  uint32_t fRxTableLength = 0, fTxTableLength = 0;
  TableWalk fRx, fTx;
  std::deque<uint8_t> fMidiIn;
  std::vector<uint8_t> fMidiOut;
  BlockHandler fBlockHandler;
  WriteHook fWriteHook;
  FrameHooks fFrameHooks;
  std::function<StreamLayout(uint32_t rate)> fLayoutFor;
  StreamLayout fLayout;
  std::vector<std::string> fSourceWords;
  std::unique_ptr<UnitStreams> fSources;
  std::shared_ptr<LtcSignal> fTimecode;
  // A timecode input was ever set: the unit reports its state in status
  // words, one due at the next timing entry.
  bool fTimecodeWired = false;
  bool fStatusDue = false;
  std::atomic<uint64_t> fEdges{0};
  std::vector<std::vector<int32_t>> fCaptured;
  size_t fCaptureLimit = 0;
  uint32_t fCaptureOffset = 8;
  int fCounterAt = -1;
  std::atomic<uint32_t> fDoorbells{0};
  std::atomic<uint32_t> fRaised{0};
  std::atomic<uint32_t> fAcks{0};
  std::atomic<uint32_t> fTimingPosted{0};
  std::atomic<uint32_t> fLastTimingCount{0};
  std::atomic<uint64_t> fPlayed{0};
  std::atomic<uint64_t> fLate{0};
  std::atomic<uint64_t> fUnstamped{0};
};

}  // namespace hardware
