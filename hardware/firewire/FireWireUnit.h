// A simulated IEEE 1394 unit: its node's configuration ROM, its register
// file and the host addresses it writes its reports to, the stream state
// its control quadlet sets, and its sample clock.
//
// Registers are quadlets at 0xFFFF_F000_0000 + offset; the unit answers the
// 32-bit form 0x0000_F000_0000 + offset the same way, and its ROM is read
// at offset 0x400. Payloads travel in bus (big-endian) byte order. Every
// request is recorded. A test (or a model profile) can make the unit
// ignore requests (the bus then reports a time-out) or hold their answers
// until it releases them.
//
// The registers with side effects of every unit (the stream part of the
// register map):
//   0x0B00  control quadlet: start when bits 0xC0C00000 are all set, stop
//           when they read 0x80800000; the host's transmit channel in bits
//           24-29 (the unit listens there) and its receive channel in bits
//           16-21 (the unit talks there)
//   0x0B04/0x0B08  host address of the status quadlets (node id and offset
//           bits 32-47, offset bits 0-31)
//   0x0B14  configuration word; its rate field (the profile's mask and
//           shift) is the sample-rate code 0-5
//   0x0B38/0x0B3C  host address of the status blocks
// Model profiles add hooks for the registers of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hardware/Unit.h"
#include "hardware/firewire/ConfigRom.h"
#include "hardware/firewire/UnitStreams.h"
#include "platform/win32/types.h"

namespace hardware {

class FireWireUnit : public Unit {
 public:
  // The CSR address at which the configuration ROM starts.
  static constexpr uint64_t kConfigRomAddress = 0xFFFFF0000400ull;
  static constexpr uint64_t kRegisterBase = 0xFFFFF0000000ull;
  static constexpr uint32_t kRegisterBase32 = 0xF0000000u;
  static constexpr uint32_t kControlQuadlet = 0x0B00;
  static constexpr uint32_t kStatusAddressHigh = 0x0B04;
  static constexpr uint32_t kStatusAddressLow = 0x0B08;
  static constexpr uint32_t kConfigWord = 0x0B14;
  static constexpr uint32_t kBlockAddressHigh = 0x0B38;
  static constexpr uint32_t kBlockAddressLow = 0x0B3C;
  static constexpr uint32_t kStartBits = 0xC0C00000u;
  static constexpr uint32_t kStopBits = 0x80800000u;
  static constexpr uint32_t kMaxStatusBlock = 512;

  // What a model profile says of its unit.
  struct Profile {
    uint32_t rateFieldMask = 0x700;
    uint32_t rateFieldShift = 8;
    // The register holding the configuration word with the rate field (the
    // first generation's smallest unit keeps it in the control quadlet).
    uint32_t configRegister = kConfigWord;
    // Where the audio sits in the model's stream frames.
    StreamLayout stream{10, 6, 8, 10, 6, 8};
    // Models whose frames change with the rate and the unit's settings:
    // the layout of a stream started at a rate code (empty: `stream`).
    std::function<StreamLayout(uint32_t rateCode)> layoutFor;
    // The configuration word's clock field (mask) and the code in it that
    // clocks the unit from the host's stream: its sample clock then
    // follows the timestamps of the frames it hears. Mask 0: the unit
    // always runs on its own clock.
    uint32_t hostClockMask = 0;
    uint32_t hostClockCode = 0;
  };

  struct Access {
    bool write;
    uint32_t offset;              // register offset (from 0xFFFF_F000_0000)
    std::vector<uint8_t> bytes;   // as they travelled, bus order
    uint32_t Quadlet() const;     // the first quadlet in host order (0 when shorter)
  };

  // How the unit answers a request. kBusReset: the node reset the bus
  // while the request was on it (the bus then answers it as one of an old
  // generation).
  enum class Answer { kNow, kIgnored, kHeld, kBusReset };

  // The bus's side: writes into the host's address space (answers whether
  // a host range took them), and the completion of a held answer.
  using HostWriter = std::function<bool(uint16_t node, uint64_t offset, const uint8_t* bytes, uint32_t length)>;
  using Continuation = std::function<void()>;
  // A hook of a register with side effects: runs after a write landed.
  using WriteHook = std::function<void(FireWireUnit& unit, uint32_t offset, uint32_t value)>;
  // Takes a write to an address outside the register space (a block port of
  // the model's); false refuses it (the bus then reports a time-out).
  using BlockHandler = std::function<bool(uint64_t address, const uint8_t* bytes, uint32_t length)>;
  // Answers a read of an address outside the register space (a register
  // file of the model's at low addresses); false refuses it (time-out).
  using ReadHandler = std::function<bool(uint64_t address, uint8_t* bytes, uint32_t length)>;

  FireWireUnit(std::string name, const ConfigRom::Fields& fields);
  FireWireUnit(std::string name, const ConfigRom::Fields& fields, const Profile& profile);
  // The profile a product's unit has without one of its own (where its
  // frames carry MIDI, timecode edges and the sample position), for a
  // model's own profile to start from.
  static Profile DefaultProfile(uint32_t product);

  // The unit directory's software version (key 0x13).
  uint32_t ProductId() const override;
  uint64_t UniqueId() const override { return fFields.uniqueId; }
  uint32_t VendorId() const { return fFields.vendorId; }
  uint32_t ModelId() const { return fFields.modelId; }
  uint32_t SpecifierId() const { return fFields.specifierId; }
  // The unit directory's key 0x17 (24 bits).
  uint32_t FirmwareVersion() const { return fFields.firmwareVersion; }
  const ConfigRom& Rom() const { return fRom; }

  // The next `count` reads of the configuration ROM by the bus fail (a node
  // that does not answer them); TakeRomFailure answers whether this one does.
  void FailRomReads(int count) { fRomFailures.store(count); }
  bool TakeRomFailure() {
    int left = fRomFailures.load();
    while (left > 0 && !fRomFailures.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
  }

  // The speed of the unit's link (the 1394 speed flags 1 S100, 2 S200, 4
  // S400, 8 S800); 0: as fast as the bus.
  void SetLinkSpeed(uint32_t speedFlags) { fLinkSpeed.store(speedFlags); }
  uint32_t LinkSpeed() const { return fLinkSpeed.load(); }

  // A bus reset as the node sees it (counted).
  void OnBusReset() { fResets.fetch_add(1); }
  uint32_t BusResets() const { return fResets.load(); }

  // ---- the asynchronous side, as the bus delivers requests ----
  // `address` is the 48-bit destination offset. A read fills `bytes`; when
  // the answer is kHeld the unit keeps `later` and calls it (with the
  // request's data in place) when a test releases it.
  Answer Read(uint64_t address, uint8_t* bytes, uint32_t length, Continuation later);
  Answer Write(uint64_t address, const uint8_t* bytes, uint32_t length, Continuation later);
  // The next `count` requests are ignored / answered only on ReleaseHeld.
  void IgnoreNext(int count);
  void HoldNext(int count);
  // The next `count` requests meet a bus reset before their answer.
  void ResetBusDuringNext(int count);
  // Answers every held request, oldest first; answers how many.
  int ReleaseHeld();
  int HeldCount() const;

  // The register file (host order).
  uint32_t Register(uint32_t offset) const;
  void SetRegister(uint32_t offset, uint32_t value);
  void SetWriteHook(uint32_t offset, WriteHook hook);
  void SetBlockHandler(BlockHandler handler);
  void SetReadHandler(ReadHandler handler);
  // What the model adds to its frames, from the next start on.
  void SetFrameHooks(FrameHooks hooks);
  std::vector<Access> Accesses() const;
  void ClearAccesses();
  // The quadlet writes to one register, in order.
  std::vector<uint32_t> WritesTo(uint32_t offset) const;

  // ---- reports to the host ----
  void SetHostWriter(HostWriter writer);
  // Writes to a host address (node id in bits 48-63); false when the host
  // took nothing.
  bool SendToHost(uint64_t address, const uint8_t* bytes, uint32_t length);
  // Writes a status quadlet to the host address of 0x0B04/0x0B08; false
  // when no address is set or the host took nothing.
  bool SendStatusQuadlet(uint32_t value);
  // The unit's own controls change bits of one of its registers (a front
  // panel switch: the optical ports' rate state of the main configuration
  // word, the assignment register's): the bits under `mask` become `bits`,
  // and the unit asks the host to poll it with a status word whose bit 30
  // is set (bit 1 reports the mixer link up, as the mixer units keep it;
  // the low bytes carry no MIDI byte: 0x02 and 0x00 start no message).
  static constexpr uint32_t kPollRequestWord = 0x40000002u;
  // The pedal's state rides along (bit 24), as in every status quadlet.
  void ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits);
  // Writes up to 512 bytes to the host address of 0x0B38/0x0B3C.
  bool SendStatusBlock(const uint8_t* bytes, uint32_t length);

  // ---- the foot pedal ----
  // Bit 24 (kPedalBit) of the unit's status quadlet is set while the pedal
  // is down; the unit sends the quadlet to the host on each change. The
  // first change after the host set its status address is preceded by the
  // quadlet as it stood, so the host learns where the pedal started.
  static constexpr uint32_t kPedalBit = 0x01000000u;
  void PressPedal(bool down);
  bool PedalDown() const;
  // Presses on the machine clock, in seconds from now: (down, up) pairs,
  // played by a thread of the unit's own (the machine description's pedal
  // word). Replaces an earlier schedule.
  void SetPedalSchedule(std::vector<std::pair<double, double>> presses);
  ~FireWireUnit() override;

  // ---- streams and the sample clock ----
  virtual bool IsStreaming() const;
  // The host's channels from the last start (64 while stopped).
  virtual uint32_t ListenChannel() const;
  virtual uint32_t TalkChannel() const;
  // The sample-rate code of the configuration word and its rate in Hz.
  uint32_t RateCode() const;
  uint32_t NominalRate() const;
  // The sample clock's drift against the bus clock, in parts per million.
  void SetDriftPpm(double ppm) { fDriftPpm = ppm; }
  double DriftPpm() const { return fDriftPpm; }
  // Jitter of the sampling instants in microseconds, from the next start on.
  void SetJitterUs(double us) { fJitterUs = us; }
  // The sample clock's frequency, the nominal rate with the drift.
  double SampleClockHz() const;
  // Whether the configuration word clocks the unit from the host's stream,
  // and the rate its stream's sample clock runs at now (recovered from the
  // host's frames then; 0 before the unit ever streamed).
  bool ClockedFromHost() const;
  double StreamClockHz() const;
  // The signal sources the machine description gave the unit's inputs.
  void SetSignalSources(std::vector<std::string> sources) { fSources = std::move(sources); }
  const std::vector<std::string>& SignalSources() const { return fSources; }
  // Changes the inputs' signals at once, in a running stream too (a source
  // plugged in or pulled out while the unit streams); false when a word
  // was not understood.
  bool ChangeSignalSources(std::vector<std::string> sources);
  // The signal at the unit's timecode input, from the next start on (see
  // UnitStreams::SetTimecode); it reaches the host only on the models whose
  // frames carry the timecode edge word.
  void SetTimecodeSource(std::string word) { fTimecodeSource = std::move(word); }
  const std::string& TimecodeSource() const { return fTimecodeSource; }

  // ---- the isochronous streams, cycle by cycle as the bus works them ----
  // The packet the unit talks in bus cycle `cycle` (counted from boot);
  // false while it is not streaming. The streams start on the first cycle
  // asked for after the start quadlet, at the rate the configuration word
  // names (8 frames a packet at 1x, 16 at 2x, 32 at 4x).
  virtual bool TalkPacket(int64_t cycle, uint8_t node, std::vector<uint8_t>* packet);
  // A packet the host talked on the channel the unit listens to.
  virtual void HearPacket(int64_t cycle, uint8_t node, const uint8_t* bytes, uint32_t length);
  // Reports a unit makes on the bus clock by itself (a vertical sync, a
  // status change): the first bus cycle (counted from boot) at which the
  // unit has one to make, -1 while it has none; the bus calls ReportAt on
  // its own thread once it has worked that cycle, outside its locks, so
  // the unit may write to the host from there.
  virtual int64_t NextReportCycle() const { return -1; }
  virtual void ReportAt(int64_t /*cycle*/) {}
  // An asynchronous-stream packet the host sent on a channel (every unit
  // on the bus sees it; a unit that listens there takes it).
  virtual void HearAsyncStream(uint32_t /*channel*/, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
  // The capture of an output channel (kept after a stop, cleared by the
  // next start), and the frames that came late or never came.
  std::vector<int32_t> Capture(uint32_t output) const;
  uint64_t LateFrames() const;
  uint64_t MissingFrames() const;
  // What the unit saw of the host's packets since the last start (copies).
  std::vector<HeardPacket> HeardPackets() const;
  uint64_t CounterErrors() const;
  std::vector<HeardMidiByte> HeardMidi() const;
  // Bytes at the unit's MIDI input (see UnitStreams::QueueMidiIn); kept
  // for the next stream when none runs.
  void QueueMidiIn(const std::vector<uint8_t>& bytes);
  // The capture as a WAV file (see UnitStreams::WriteCaptureWav); false
  // before the unit ever streamed.
  bool WriteCaptureWav(const std::string& path, std::string* error) const;

 private:
  // Maps a destination offset to a register offset; false for addresses
  // outside the register space.
  static bool RegisterOffset(uint64_t address, uint32_t* offset);
  Answer Decide(Continuation& later);
  void ApplyWrite(uint32_t offset, uint32_t value);
  bool SendTo(uint32_t highRegister, uint32_t lowRegister, const uint8_t* bytes, uint32_t length);

  ConfigRom::Fields fFields;
  ConfigRom fRom;
  Profile fProfile;
  std::atomic<uint32_t> fResets{0};
  std::atomic<uint32_t> fLinkSpeed{0};
  std::atomic<int> fRomFailures{0};

  mutable std::recursive_mutex fLock;
  std::map<uint32_t, uint32_t> fRegisters;
  std::map<uint32_t, WriteHook> fHooks;
  BlockHandler fBlockHandler;
  ReadHandler fReadHandler;
  FrameHooks fFrameHooks;
  std::vector<Access> fAccesses;
  int fIgnore = 0;
  int fHold = 0;
  int fResetDuring = 0;
  std::deque<Continuation> fHeld;
  HostWriter fHost;
  bool fStreaming = false;
  uint32_t fListenChannel = 64;
  uint32_t fTalkChannel = 64;
  double fDriftPpm = 0;
  double fJitterUs = 0;
  std::vector<std::string> fSources;
  std::string fTimecodeSource;
  // Made on the first cycle after a start; kept after a stop.
  std::unique_ptr<UnitStreams> fStreams;
  std::vector<uint8_t> fMidiInWaiting;  // MIDI input that came while no stream ran
  // The pedal: its position, whether the host has heard a status quadlet
  // since it set the address, and the thread that plays the schedule.
  bool fPedalDown = false;
  bool fPedalReported = false;
  void StopPedalSchedule();
  HANDLE fPedalStop = nullptr;
  std::thread fPedalThread;
  bool fStreamsDue = false;
  UnitStreams* StreamsAt(int64_t cycle, uint8_t node);
};

}  // namespace hardware
