// The FireWire node of a simulated video interface: one node, one address
// space, and a configuration ROM with three unit directories (software
// versions 34 RS-422, 35 isochronous, 36 configuration; 18, 19, 20 for the
// older generation). Each unit directory is a unit of its own on the bus
// (FwVideoUnit), so each is enumerated as its own device; they share this
// node's registers.
//
// Registers are big-endian quadlets at low addresses of the node (the
// driver's register offset is sign-extended, so offsets with bit 31 set
// reach 0xFFFF'xxxx'xxxx, the standard register space of FireWireUnit).
// Every quadlet reads back what was written last (0 before). With effect:
//   4/8     host address the isochronous unit writes its quadlets to
//   16      channel of the next transfer (bits 0-5); bit 9 (0x200): the
//           configuration upload listens there
//   20      stream control: 4 begins a configuration upload, 8 ends it (the
//           stream packets heard in between are the upload); bit 0 with
//           register 48 bit 30 (capture) or bit 31 (playback) runs the
//           video stream on the channel of register 16; 0 stops it
//   24/28   host address the configuration unit writes its quadlets to
//   36/40   host address the RS-422 port posts its packets to
//   44      RS-422 records from the host: {0, 0, length, 1, data,
//           padding to a multiple of 4}; the deck takes the data, and
//           each chunk of its answer goes back as one data packet
//   48      mode register (bits 30-31 above)
// An upload is an FPGA configuration image: "ZFPG", then its configuration
// code (big-endian quadlet), then the gates. Once it has streamed in, the
// FPGA runs it and the status (register 60 bits 0-15, Virtex register 41
// bits 0-15 above them) reads version 12 in bits 0-7 and the code in bits
// 8-23; before any image, or after one that names nothing, version 9 (no
// configuration).
// A host address is {node id << 16 | offset bits 32-47, offset bits 0-31};
// 0xFFFFFFFF in both disarms it.
//
// The configuration registers hold what the host last wrote and mean, to
// the host's configuration: 12 timecode routing, 16 channel and speed
// (bits 8-9), 20 stream command, 48 operation mode and input, 52 capture
// mode word, 56 committed playback word, 60 FPGA status, 64 processing,
// 512-544 output settings, 768-1020 settings (768's low half 0x0CA2 once
// initialised; a new unit holds zeroes), 776/780/784/788 playback mode
// words, 0x200000 + n and 0x300000 + n the two FPGAs' registers. The unit
// reports register 8 (vertical-sync cycle time) through the isochronous
// unit's host address and 28 (its status word) through the configuration
// unit's (below). 0xF000'0B14, 0xF000'0B28 and 0xF000'0C94-0C9E
// (audio set-up, bootloader version, auxiliary exchange) are in the
// configuration unit's standard register file (FireWireUnit).
//
// The unit's own reports. Its video timing is that of the mode word it
// runs: in playback the committed playback word (register 56), otherwise
// the capture word (52), or the input's own when the input is a DV file
// (its DIF frames tell 50 from 60 Hz and SD from HD). A mode word's
// standard (bits 4-5), raster (6-7), rate code (8-10), format code
// (12-14, HD from 0x4000) name the rate: HD at raster 512 23.976, 24,
// 25, 29.97, 30, 50, 59.94, 60 for codes 0-7; other HD rasters the first
// five; 525-line SD 29.97 and 625-line SD 25 whatever the code. SD and
// 1080-line rasters 1024 (interlaced) and 1280 (segmented) show two
// fields a frame. Once the timing is set, the unit
//   - writes register 8, the bus cycle time of each vertical sync, to the
//     isochronous unit's host address (while one is armed), once a frame
//     of that rate, on the bus clock;
//   - writes register 28, its status word, to the configuration unit's
//     host address whenever the word changes, in answer to every stream
//     command (register 20) and when the host arms that address:
//       bit 0  genlocked: locked to its reference (in capture and at
//              rest the input, which must carry a signal of the standard
//              the capture word names; in playback the clock source of
//              register 56 bits 16-17, Selected Input needing the input's
//              signal); a new timing (unless the unit plays back on its
//              internal clock) or a reference that comes back takes two
//              frames to lock
//       bit 1  the video stream is armed (20 = 0x10) or runs (20 = 1)
//              for capture or playback (register 48 bits 30-31)
//       bit 2  settings changed on the unit: read them again (in the one
//              report after a change at its front panel, or after the
//              unit, detecting the input's format itself (register 48
//              bits 18-19 0x80000), took an SD DV input's standard and
//              rate into its capture word)
//       bit 3  the input's format changed (in the one report after it)
//       bit 4  the audio clock is locked to the video: a frame after
//              genlock
//     (bit 9 the unit never sets).
// While its input carries no signal a capture sends nothing.
//
// The video stream (the isochronous unit): capture talks the frame
// source's bytes on the channel, one packet of the packet size a cycle;
// playback takes the packets heard on the channel into the frame sink
// (packets of one quadlet are null packets and carry no video), in frames
// of the committed word's DV kind (a header quadlet and the DIF frame's
// video blocks; format codes 0 DV 25, 0x1000 DV 50, 0x4000 720-line,
// 0x5000 and 0x6000 1080-line DVCPRO HD) or, uncompressed, of the frame
// size set, and each
// frame it took whole goes out at its video output, where the deck on the
// RS-422 port (if any) sees it at its input.
// Sources: "bars" (eight bands of constant bytes), "numbered" (each frame
// begins with its number, little-endian, then a pattern of the number and
// the byte's place), or "file:<path>" (the file's bytes, frame after frame,
// from the start again at its end), or "dv:<path>" (a DIF file of DV,
// DVCPRO50 or DVCPRO HD, its kind told by the file's first DIF sequence:
// each frame goes out as the unit's own DV encoder would send it, a start
// quadlet {packet size big-endian, channel, 0xA1} and then the video blocks
// of the DIF frame, channel after channel, their identifiers' arbitrary
// bits 0; the frame size follows from the file).
// A frame's last packet is short when the frame is no multiple of the
// packet size: no packet carries the bytes of two frames.
//
// RS-422 packets to the host: byte 2 payload length, byte 3 type (2 time
// code, 3 data), bytes 4-7 a header (the time code's frames, seconds,
// minutes, hours in bytes 7..4 read backwards; a data packet's sequence),
// the payload from byte 8, padded to a multiple of 4.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/firewire/ConfigRom.h"

namespace hardware {

class FireWireUnit;
class FwVideoUnit;
class NinePinDeck;

class FwVideoNode : public std::enable_shared_from_this<FwVideoNode> {
 public:
  enum class Role : uint32_t { kRs422 = 0, kIsoc = 1, kConfig = 2 };

  static constexpr uint32_t kIsocNotifyHigh = 4;
  static constexpr uint32_t kIsocNotifyLow = 8;
  static constexpr uint32_t kChannel = 16;
  static constexpr uint32_t kStreamControl = 20;
  static constexpr uint32_t kConfigNotifyHigh = 24;
  static constexpr uint32_t kConfigNotifyLow = 28;
  static constexpr uint32_t kRs422NotifyHigh = 36;
  static constexpr uint32_t kRs422NotifyLow = 40;
  static constexpr uint32_t kRs422Port = 44;
  static constexpr uint32_t kMode = 48;
  static constexpr uint32_t kCaptureWord = 52;
  static constexpr uint32_t kPlaybackWord = 56;
  static constexpr uint32_t kClockSourceMask = 0x30000;
  static constexpr uint32_t kClockSelectedInput = 0x30000;
  static constexpr uint32_t kStatusGenlocked = 0x1;
  static constexpr uint32_t kStatusStreamArmed = 0x2;
  static constexpr uint32_t kStatusReload = 0x4;
  static constexpr uint32_t kStatusFormatChanged = 0x8;
  static constexpr uint32_t kAutoDetectMask = 0xC0000;
  static constexpr uint32_t kAutoDetectFormat = 0x80000;
  static constexpr uint32_t kStatusAudioLocked = 0x10;
  static constexpr int64_t kTicksPerCycle = 1250;  // 100-ns ticks of a bus cycle
  static constexpr uint32_t kUploadChannelFlag = 0x200;
  static constexpr uint32_t kUploadBegin = 4;
  static constexpr uint32_t kUploadEnd = 8;
  static constexpr uint32_t kModeCapture = 0x40000000;
  static constexpr uint32_t kModePlayback = 0x80000000;
  static constexpr uint32_t kDisarmed = 0xFFFFFFFF;
  static constexpr uint32_t kFPGAStatusLow = 60;
  static constexpr uint32_t kFPGAStatusHigh = 0x300000 + 41;
  static constexpr uint32_t kFPGAVersionNone = 9;
  static constexpr uint32_t kFPGAVersionLoaded = 12;

  // The products that are video interfaces: 36 (three units 34-36) and
  // 20 (18-20).
  static bool IsVideoProduct(uint32_t product) { return product == 36 || product == 20; }
  // The node's three units, RS-422 first and configuration last; `fields`
  // as for any FireWire unit, its software version the product.
  static std::vector<std::shared_ptr<FwVideoUnit>> Make(const std::string& name, const ConfigRom::Fields& fields);

  explicit FwVideoNode(uint32_t product);
  FwVideoNode(const FwVideoNode&) = delete;
  FwVideoNode& operator=(const FwVideoNode&) = delete;

  uint32_t SoftwareVersion(Role role) const { return fProduct - 2 + static_cast<uint32_t>(role); }
  std::shared_ptr<FwVideoUnit> UnitOf(Role role) const;

  // ---- the address space (FwVideoUnit's handlers) ----
  bool Read(uint64_t address, uint8_t* bytes, uint32_t length);
  bool Write(uint64_t address, const uint8_t* bytes, uint32_t length);
  void HearStream(uint32_t channel, const uint8_t* bytes, uint32_t length);

  uint32_t Register(uint32_t offset) const;
  void SetRegister(uint32_t offset, uint32_t value);
  // The host address armed in a register pair (0 when none).
  uint64_t ArmedAddress(uint32_t highRegister) const;

  // ---- reports to the host ----
  // Writes the bytes to the address the role's pair arms; false when it
  // is not armed or the host took nothing.
  bool WriteToHost(Role role, const uint8_t* bytes, uint32_t length);
  // The unit's own reports (see the top); the bus asks for them through
  // the configuration unit.
  int64_t NextReportCycle() const;
  void ReportAt(int64_t cycle);
  // The status word the unit reports now, and the vertical-sync rate of
  // its timing (frames per second) and its fields per frame.
  uint32_t Status() const;
  double VSyncRate() const;
  uint32_t FieldsPerFrame() const;
  // The vertical syncs the unit has reported to the host, and the bus
  // cycles (counted from boot) they fell in (the last 100000).
  uint64_t VSyncsReported() const;
  std::vector<int64_t> ReportedVSyncCycles() const;
  // The cable at the video input: pulled, the input carries no signal.
  void SetInputSignal(bool present);
  // A setting changed at the unit itself (its front panel): the register
  // takes the value and the unit asks the host to read its settings again
  // (status bit 2).
  void ChangeOnUnit(uint32_t offset, uint32_t value);
  // A fault of the unit's encoder: the next `frames` captured frames
  // begin with a damaged start quadlet.
  void DamageNextFrameHeaders(uint32_t frames);
  // Faults that come at the unit by themselves as its capture runs, each
  // once, at the `frame`-th frame the unit's capture sends (counted over
  // every stream since the unit was made, from 0): a stall pulls the
  // cable at the video input for `outTicks` of the machine clock before
  // that frame, so nothing is sent and the lock goes until it is back; a
  // header fault sends that frame with a damaged start quadlet.
  struct InputFault {
    uint64_t frame = 0;
    bool stall = false;
    int64_t outTicks = 0;
  };
  void ScheduleInputFaults(std::vector<InputFault> faults);
  // "stall:<frame>:<ms>" and "header:<frame>", comma-separated; false
  // with the reason for anything else.
  static bool ParseInputFaults(const std::string& text, std::vector<InputFault>* faults, std::string* why);
  // An RS-422 packet from the deck (see the top).
  bool DeckSend(uint8_t type, const uint8_t header[4], const std::vector<uint8_t>& payload);
  // The deck on the RS-422 port (none: the records are only kept).
  void AttachDeck(std::shared_ptr<NinePinDeck> deck);
  std::shared_ptr<NinePinDeck> Deck() const;

  // ---- the video stream ----
  void SetPacketBytes(uint32_t bytes);
  void SetFrameBytes(uint32_t bytes);
  uint32_t FrameBytes() const;
  // False for an unknown source or a file that cannot be read.
  bool SetFrameSource(const std::string& source);
  // Frame k of the source as capture sends it.
  std::vector<uint8_t> SourceFrame(uint64_t k) const;
  bool StreamRunning() const;
  bool Capturing() const;
  bool Playing() const;
  uint32_t StreamChannel() const;
  bool TalkVideo(std::vector<uint8_t>* packet);
  // The whole frames capture has sent since the stream started.
  uint64_t FramesSent() const;
  // A packet heard at a bus cycle.
  void HearVideo(const uint8_t* bytes, uint32_t length, int64_t cycle = 0);
  // The bytes playback took, and as frames of the frame size.
  std::vector<uint8_t> PlayedBytes() const;
  std::vector<std::vector<uint8_t>> PlayedFrames() const;
  // The whole frames playback took since the stream started.
  uint64_t FramesPlayed() const;
  // The bus cycle at which each played frame began, and the one in which
  // its last packet came.
  std::vector<int64_t> PlayedFrameCycles() const;
  std::vector<int64_t> PlayedFrameEndCycles() const;
  // The unit's video output field by field (frame by frame for a
  // progressive timing), from the first field after the first played
  // frame came whole up to the last vertical sync: which played frame
  // (0 the first) each field showed, the newest that had come whole
  // before the field began.
  std::vector<int64_t> OutputFields() const;
  // Every frame playback takes whole is appended to the file as it took
  // it (empty: none), and "<file>.fields" gets the output's fields as
  // they pass, a line each: the played frame (0 the first of the stream,
  // -1 before it) the field showed, as OutputFields tells them; false
  // when a file cannot be made.
  bool SetRecordFile(const std::string& path);
  uint64_t NullPackets() const;

  // ---- what the host sent ----
  // The configurations uploaded so far (each the bytes between 20 = 4 and
  // 20 = 8), and the stream packets of the upload running now.
  std::vector<std::vector<uint8_t>> Uploads() const;
  std::vector<uint32_t> UploadPacketSizes() const;
  // The data bytes of the RS-422 records the deck took.
  std::vector<uint8_t> DeckReceived() const;
  // The configuration code the FPGA runs, 0 when none.
  uint32_t LoadedFPGAConfiguration() const;
  // An image for the FPGA that names its configuration code, `size` bytes
  // in all (at least 8).
  static std::vector<uint8_t> MakeFPGAImage(uint32_t code, uint32_t size = 4096);
  // The quadlet writes a register took from the host since the start.
  uint32_t WritesTaken(uint32_t offset) const;
  // The unit refuses the next `count` writes to the register (as a unit
  // that lost them does): the host's request fails and the register keeps
  // its value.
  void RefuseWrites(uint32_t offset, uint32_t count);

 private:
  // A quadlet to the address the role's pair arms (the unit's reports).
  bool SendQuadlet(Role role, uint32_t value);
  void OnRegisterWrite(uint32_t offset, uint32_t value);
  bool TakeFrameSource(const std::string& source);
  void LoadFPGA(const std::vector<uint8_t>& image);
  // The quadlet that begins a captured frame of the unit's encoders.
  void WriteStartQuadlet(uint8_t* at) const;

  // The timing of the mode word (or the input) now, in frames per
  // second as a fraction, and its fields per frame.
  struct Timing {
    uint32_t num = 30000;
    uint32_t den = 1001;
    uint32_t fields = 2;
    bool fiftyHz = false;  // the standard the timing belongs to
    bool operator==(const Timing& o) const { return num == o.num && den == o.den && fields == o.fields; }
  };
  Timing TimingNow() const;
  bool ReferencePresent() const;
  // Playing back on its internal clock (register 56 bits 16-17 0).
  bool OwnClock() const;
  // Follows a change of the registers or the input at `now` (ticks).
  void Retime(int64_t now);
  int64_t VSyncTick(int64_t n) const;
  uint32_t StatusAt(int64_t now) const;
  void Reschedule();
  // Sends the status word when it changed (or `always`), in order.
  void ReportStatus(int64_t now, bool always);
  uint32_t InputKind() const;  // the DV FourCC of the input, 0: none known
  // The packet size of a DV kind's bus stream (0: not a DV kind).
  static uint32_t DvPacketBytes(uint32_t code);

  const uint32_t fProduct;
  std::vector<std::weak_ptr<FwVideoUnit>> fUnits;  // by role
  mutable std::recursive_mutex fLock;
  std::vector<std::pair<uint32_t, uint32_t>> fRegisters;
  bool fUploading = false;
  std::vector<uint8_t> fUpload;
  std::vector<uint32_t> fUploadPackets;
  std::vector<std::vector<uint8_t>> fUploads;
  std::vector<uint8_t> fDeckReceived;
  std::shared_ptr<NinePinDeck> fDeck;
  uint32_t fDeckSequence = 0;
  std::vector<std::pair<uint32_t, uint32_t>> fWritesTaken;  // register, count
  std::vector<std::pair<uint32_t, uint32_t>> fRefusals;     // register, count left
  uint32_t fPacketBytes = 480;
  uint32_t fFrameBytes = 120000;
  std::string fSource = "numbered";
  std::vector<uint8_t> fFile;
  uint64_t fSent = 0;  // source bytes sent since the start
  bool fDvFrames = false;
  bool fLineFrames = false;
  uint32_t fDifFrameBytes = 0;
  uint32_t fDvCode = 0;  // the DV FourCC of the DIF file
  uint64_t fTalkIndex = UINT64_MAX;  // the frame in fTalkFrame
  std::vector<uint8_t> fTalkFrame;
  std::vector<uint8_t> fPlayed;
  std::vector<int64_t> fPlayedCycles;
  uint64_t fNullPackets = 0;
  std::vector<int64_t> fPlayedEndCycles;
  std::string fRecordPath;
  std::ofstream fRecord;
  std::ofstream fFieldRecord;
  void RecordFields(int64_t n);
  int64_t fStatusEvaluated = 0;

  // The reports: the timing, where its vertical syncs fall (tick of
  // vertical sync 0 and the index of the next one), when the lock is
  // reached, the input's state and the word last reported.
  Timing fTiming;
  int64_t fAnchor = 0;
  int64_t fNextVSync = 1;
  int64_t fLockAt = 0;
  bool fReferenced = false;
  bool fSignal = true;
  uint32_t fInputKind = 0;
  bool fFormatChanged = false;
  bool fReloadDue = false;
  uint32_t fReported = 0xFFFFFFFF;
  bool fStatusDue = false;
  uint64_t fVSyncs = 0;
  std::vector<int64_t> fVSyncCycles;
  uint32_t fDamagedHeaders = 0;
  std::vector<InputFault> fInputFaults;  // those still to come, by frame
  uint64_t fFramesBegun = 0;             // capture frames begun over every stream
  int64_t fSignalBackAt = -1;            // a stall's end (ticks), -1: none
  int64_t fStatusChangedAt = -1;         // a change to report at once, -1: none
  std::atomic<int64_t> fNextReport{-1};
  // Held while a report is made and sent, so reports reach the host in
  // the order they were made (taken before fLock, never under it).
  std::mutex fReportLock;
};

}  // namespace hardware
