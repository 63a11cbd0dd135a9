// The PCI Express video card with its firmware, as the bus and a driver
// see it.
//
// Configuration space: vendor kVendorId, device kDeviceId; a PCI Express
// capability at 0x40 (device control at +8: maximum read request size in
// bits 14-12; link control at +0x10: ASPM in bits 0-1, both enabled at
// reset). Ranges, in BAR order: range 0 (4096 bytes: register 1024 = 1
// enables the firmware, 1028 takes the 32-bit bus address of the command
// page, 1032 that of its status ring) and range 1 (register 0: writing
// acknowledges a level-triggered interrupt); one interrupt line, latched
// or level-triggered as the card was made.
//
// Command page: +0 code, +4 four arguments, +20 serial message (u64), +28
// serial kind, +29 serial sequence, +30 read flag, +31 command sequence;
// +32 sixteen 32-byte status records {u32 flag word; u32 four words; u8
// serial payload[8]; u16 reserved; u8 serial kind; u8 sequence}. The
// firmware runs a command when the command sequence byte changes and
// answers with a record with flag bit 0 and four results (a read returns
// the key's four values, a write stores them) in the next slot, with a new
// sequence byte, and raises its interrupt.
//
// On its 120 MHz clock (12 card ticks a machine tick) it also reports, as
// command 0x100010B enables them: audio position (bit 1, word 1 the card
// time, word 2 that of the last frame start) every report period x 64
// sample frames; frame and second-field starts (2, 7) and video started
// (3) while video runs; the state of the input (flags A and B, bits 16
// and 26), the audio clock (27) and of audio output (28 = not running) in
// every record; the serial mailbox's acknowledgement (5) and serial data
// from a scripted peer or the deck on its RS-422 port (6), one part a
// millisecond: each deck-control message (kind 1: byte 0 the count, then
// up to 7 bytes) goes to the deck, and each chunk of its answer comes back
// in parts of at most 7 bytes.
//
// DMA: the video program is a ring of blocks of big-endian 16-byte
// descriptors {0; length | 0x2000 above 4 GiB; address high; address
// low}, each block led by the link to the next; the engine fetches one
// block per read request. At each frame start a capture writes one frame
// of its source, card line after card line of the line ranges command 80
// gave (else all lines of the raster), into the descriptors; a playback
// reads one frame into its output pipeline, with the words of its
// ancillary line when command 184 gave it ancillary space (SinkAncillary),
// and the pipeline puts it out two frames later. Frame starts keep to the
// card's own grid of its rate from the start of the stream, however late
// the machine gets to them.
//
// Audio: two more descriptor rings of the same format, given by commands
// 0x1000101/0x1000103 (input ring: 4096 frames of 56 bytes {u32 card time
// stamp of the frame; 4 reserved; 16 channels of 24-bit big-endian
// samples}) and 0x1000102/0x1000104 (output ring: 4096 frames of 48 bytes,
// 16 channels of 3 bytes). 0x1000105 starts output, 0x1000106 input;
// 0x1000107 stops output, 0x1000108 input. The sample clock runs at the
// rate of key 0x2000001 (index << 8 into 44100, 48000, 88200, 96000), on
// the card clock; at each position report the card has moved every frame
// up to the first whose stamp is after the report's card time. The
// report period counts 64 frames of the base rate (44100 or 48000): 256 at
// 96 kHz is 512 frames, as 512 at 48 kHz. Bit 28 (audio output not
// running) is clear while output DMA runs; bit 27 follows the audio clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/pcie/PcieUnit.h"
#include "hardware/pcivideo/CardFlash.h"

namespace hardware {

class NinePinDeck;

class PciVideoCard : public PcieUnit {
 public:
  static constexpr uint16_t kVendorId = 0x524E;
  static constexpr uint16_t kDeviceId = 0x0100;
  static constexpr uint32_t kCapability = 0x40;
  static constexpr uint32_t kCardTicksPerMachineTick = 12;

  enum class Source { kBars, kFrameNumbers, kFile };
  enum class Fault {
    kNone,
    kNoAnswer,        // the firmware takes commands and never answers
    kPulled,          // reads all ones, the firmware is gone
    kFailedPowerUp,   // after a shutdown the firmware never comes back
  };

  // `model`: the id configuration key 0 answers (1 Sarvex, 2 Gantrel-SDI,
  // 0x101/0x102 those without audio, 0x41 Sarvex with bit 6).
  PciVideoCard(std::string name, uint32_t model, uint64_t serial, uint32_t busNumber, bool levelTriggered = false);

  std::vector<Bar> Bars() const override;
  bool HasInterrupt() const override { return true; }
  bool InterruptLatched() const override { return !fLevel; }
  uint32_t BusNumber() const override { return fBusNumber; }
  uint32_t ReadBar(uint32_t bar, uint32_t offset, uint32_t width) override;
  void WriteBar(uint32_t bar, uint32_t offset, uint32_t width, uint32_t value) override;
  int64_t NextDue() const override;
  void Advance(int64_t now) override;

  // ---- test switches ----
  void SetFault(Fault fault);
  // The next `count` records are written at once, in two interrupts of
  // count / 2 records each, one machine tick apart.
  void QueueBurst(uint32_t count);
  void SetInputFlags(bool flagA, bool flagB);
  // The signal at the video input and at the REF connector, as the card's
  // detectors report them (card values 96 and 164: the detected-format
  // index, 0 for none); a change is reported in the next record (flag bit
  // 8 for the input, bit 9 for REF).
  void SetInputSignal(uint32_t detectedIndex);
  void SetReferenceSignal(uint32_t detectedIndex);
  void SetKey(uint32_t key, uint32_t value0, uint32_t value1 = 0, uint32_t value2 = 0, uint32_t value3 = 0);
  void SetMaxReadRequestCode(uint32_t code);
  // kFile: a raw file of whole pictures (lines of the card's line length
  // in picture order, e.g. as ffmpeg writes 'v210' or 'uyvy422'), played
  // picture after picture, from the first again after the last. Of two
  // fields the first carries the even picture lines (the odd ones in the
  // 525-line raster). Each stream starts from the file's first picture.
  void SetCaptureSource(Source source, const std::string& file = {});
  // The next deck-control message sent to the card is answered with these
  // records' payloads (each at most 7 bytes), one record a field tick.
  void ScriptSerialReply(std::vector<std::vector<uint8_t>> parts);
  // The deck on the card's RS-422 port (none: nothing answers but a
  // scripted reply). While the card plays, its output is the deck's video
  // reference: each frame start goes to the deck at its time on the grid.
  void AttachDeck(std::shared_ptr<NinePinDeck> deck);
  std::shared_ptr<NinePinDeck> Deck() const;
  // The card reports a timecode (kind 2) of these four bytes on the next
  // field tick.
  void ScriptTimecode(const std::array<uint8_t, 4>& bytes);
  // The card starts its firmware updater loop (bit 8 of the identity,
  // card value 0) instead of its firmware.
  void SetFirmwareUpdateMode(bool on);
  // Reads of this card value are taken and never answered.
  void SetUnansweredRead(uint32_t key);
  // The flash behind the updater loop's card values (CardFlash.h). Read
  // and set it while no command runs.
  CardFlash& Flash() { return fFlash; }
  // The boot loader's version word (card value 76).
  static constexpr uint32_t kBootLoaderVersion = 0x00030002;
  // The values the card keeps from the factory (and goes back to on a
  // factory reset): the video format word (key 48: bits 8-11 the raster,
  // 0 = 486i; bits 12-14 the rate, 0x3000 = 29.97) and neutral colour
  // correction (keys 140-160: offset, slope and power of capture, then of
  // playback, three floats each; key 168: the saturations, 17 bits of
  // 4096ths, capture in the low quadlet).
  static constexpr uint32_t kFormatWordKey = 48;
  static constexpr uint32_t kFactoryFormat = 0x3000;
  static constexpr uint32_t kCaptureOffsetKey = 140;
  static constexpr uint32_t kCaptureSlopeKey = 144;
  static constexpr uint32_t kCapturePowerKey = 148;
  static constexpr uint32_t kPlaybackOffsetKey = 152;
  static constexpr uint32_t kPlaybackSlopeKey = 156;
  static constexpr uint32_t kPlaybackPowerKey = 160;
  static constexpr uint32_t kSaturationKey = 168;
  static constexpr uint32_t kUnitSaturation = 4096;
  // The card clock's drift against the machine's, in parts per million.
  void SetDriftPpm(double ppm);
  // Sources of the 16 input channels, one word each (missing ones are
  // silence): "silence", "counter", "sine:<Hz>[:<level 0-1, or negative dBFS>]",
  // "loopback:<output>[:<delay frames>]". False for a word it does not
  // understand (that channel stays silent).
  bool SetAudioSources(const std::vector<std::string>& words);
  static bool IsAudioSource(const std::string& word);
  void SetAudioClock(bool locked);
  // The next position report's card time is `ticks` off (once).
  void SkewNextReport(int32_t ticks);

  static constexpr uint32_t kAudioChannels = 16;
  static constexpr uint32_t kInputFrameBytes = 56;
  static constexpr uint32_t kOutputFrameBytes = 48;

  // ---- what a test reads ----
  struct Command {
    uint32_t code;
    uint32_t args[4];
    bool read;
  };
  std::vector<Command> Commands() const;
  std::array<uint32_t, 4> Key(uint32_t key) const;
  struct SerialMessage {
    uint8_t kind;
    uint64_t message;
    uint64_t frame;  // frames moved when it arrived
  };
  std::vector<SerialMessage> SerialSent() const;
  uint32_t Acknowledgements() const;
  // Status records written into the ring so far.
  uint64_t RecordsPosted() const;
  uint32_t InterruptsRaised() const;
  bool Enabled() const;
  bool VideoRunning() const;
  // Frames the engine moved, and the descriptor rules broken on the way:
  // a block across a 4096-byte boundary, an address above 4 GiB without
  // 0x2000 (or below with it), an address that is not host memory.
  uint64_t FramesMoved() const;
  uint32_t BlockViolations() const;
  uint32_t FlagViolations() const;
  uint32_t AddressFaults() const;
  // Frames that left the output, oldest first (the newest 64): each the
  // bytes of its card lines in line order. The output runs
  // kOutputDelayFrames behind the engine: what the engine reads at a frame
  // start (picture, ancillary lines and line 21 alike) leaves at the frame
  // start that many frames later, so the first frame of a stream leaves at
  // its third frame start, and one leaves at every frame start from then
  // on; what is still in the pipeline when the stream stops never leaves.
  // While a stream runs, the frame at index i left at the card frame
  // FramesMoved() - size + i (frame starts counted from 0), and it was
  // read kOutputDelayFrames before. A timecode message (kind 2) the card
  // takes while FramesMoved() is c goes out with frame c, the next one
  // read: it leaves with that picture at card frame c + kOutputDelayFrames.
  std::vector<std::vector<uint8_t>> SinkFrames() const;
  // For each of those frames, the audio output's sample frame playing at
  // the frame start it left at, counted as OutputCapture counts them (-1
  // while audio output was not running): pictures and sound by sample
  // time. The sound is not delayed.
  std::vector<int64_t> SinkSampleTimes() const;
  static constexpr uint32_t kOutputDelayFrames = 2;
  uint32_t LineBytes() const;
  // Playback with ancillary space (command 184: the ancillary line and its
  // sample count; 384 samples are 1024 bytes of 'v210'-style word pairs,
  // three luma samples and three chroma samples to each 8 bytes): each
  // frame's read carries that line's words: ahead of the picture for a line
  // above the raster's first picture line (line 9 of the 1080-line
  // rasters), and then the line leaves with that frame; after the picture
  // otherwise (line 743 of the 720-line raster), and then the words are
  // the next frame's line, which leaves with that one (the first frame of
  // a stream has none). For each played frame, as SinkFrames keeps them,
  // the line and its luma samples: line 0 and no samples without
  // ancillary space.
  struct AncillaryLine {
    uint32_t line = 0;
    std::vector<uint16_t> luma;
  };
  std::vector<AncillaryLine> SinkAncillary() const;
  // The luma samples (10-bit) of an output line of a played frame (one of
  // SinkFrames, played with the raster, line ranges and line format now in
  // force). The 525-line raster puts card line l out as line l + 3 (its
  // output runs three lines behind the lines the card reads: a driver
  // plays line 21 from card line 18), the 625-line raster as line l.
  // Empty for a line the frame does not carry, and in the other rasters.
  std::vector<uint16_t> OutputLuma(const std::vector<uint8_t>& frame, uint32_t line) const;
  // Audio: both directions' DMA running, frames moved, the rate in force,
  // each output channel's samples (signed 24-bit) from `from` on (the
  // newest 2^19 frames are kept), and the last front-panel meter message
  // (kind 0) the mailbox took.
  bool AudioInputRunning() const;
  bool AudioOutputRunning() const;
  uint64_t AudioFramesMoved() const;
  uint32_t AudioRate() const;
  std::vector<int32_t> OutputCapture(uint32_t channel, uint64_t from = 0) const;
  uint64_t OutputCaptureStart() const;
  bool LastMeterMessage(uint64_t* message) const;
  // Writes channels `left` and `right` of the capture as a 24-bit stereo
  // WAV file; false when it cannot be written.
  bool WriteOutputWav(const std::string& path, uint32_t left, uint32_t right) const;

 private:
  struct Record {
    uint32_t flags = 0;
    uint32_t words[4] = {};
    uint8_t serial[8] = {};
    uint8_t serialKind = 0;
  };
  struct Cursor {
    uint64_t block = 0;
    uint32_t blockBytes = 0;
    uint32_t index = 1;  // descriptor within the block (0 is the link)
    uint32_t used = 0;   // bytes of the current descriptor done
    std::vector<uint8_t> fetched;
  };

  uint8_t* Page(uint32_t offset, uint32_t length) const;
  uint64_t CardTime(int64_t now) const {
    return static_cast<uint64_t>(static_cast<double>(now) * kCardTicksPerMachineTick * (1.0 + fDrift / 1e6));
  }
  uint32_t StateFlags() const;
  // Sets the values a card keeps from the factory (fLock held or not yet shared).
  void SetFactoryDefaults();
  void Post(const Record& record);
  void FlushPosts();
  void RunCommand(int64_t now);
  void ServeSerial(int64_t now);
  void FieldTick(int64_t at, bool secondField);
  void PutOut(int64_t at);
  int64_t FramePeriod() const;
  bool Interlaced() const;
  void LineRanges(std::vector<std::pair<uint32_t, uint32_t>>* ranges) const;
  uint32_t Width() const;
  bool Fetch(Cursor& cursor);
  bool Move(Cursor& cursor, uint8_t* data, uint32_t length, bool toHost);
  void MoveFrame();
  void FillLine(uint8_t* line, uint32_t bytes, uint32_t cardLine, uint32_t pictureLine, uint32_t pictureLines) const;
  uint32_t Raster() const;
  std::vector<uint16_t> LineLuma(const uint8_t* line) const;
  struct AudioSource {
    enum Kind { kSilence, kCounter, kSine, kLoopback } kind = kSilence;
    double frequency = 0;
    double level = 0.5;
    uint32_t output = 0;
    uint32_t delay = 0;
  };
  static bool ParseAudioSource(const std::string& word, AudioSource* source);
  double CardTicksPerFrame() const;
  uint32_t ReportFrames() const;
  int64_t ReportInterval() const;
  int64_t NextReportAfter(int64_t now) const;
  void MoveAudio(uint64_t until);
  int32_t InputSample(uint32_t channel, uint64_t frame) const;

  const uint32_t fModel;
  const uint32_t fBusNumber;
  const bool fLevel;
  mutable std::mutex fLock;
  Fault fFault = Fault::kNone;
  bool fShutDown = false;
  bool fEnabled = false;
  uint32_t fPageBus = 0;
  uint32_t fRingBus = 0;
  uint8_t fLastCommandSequence = 0;
  uint8_t fLastSerialSequence = 0;
  uint32_t fSlot = 0;
  uint32_t fSequence = 0;
  std::vector<Record> fPending;
  uint32_t fBurst = 0;
  std::deque<Record> fBurstRecords;
  bool fLevelAsserted = false;
  uint32_t fAcks = 0;
  uint32_t fInterrupts = 0;
  std::map<uint32_t, std::array<uint32_t, 4>> fKeys;
  std::vector<uint32_t> fUnanswered;
  CardFlash fFlash;
  std::vector<Command> fCommands;
  std::vector<SerialMessage> fSerialSent;
  std::deque<std::vector<uint8_t>> fSerialScript;
  std::deque<std::vector<uint8_t>> fSerialReply;
  std::deque<std::array<uint8_t, 4>> fTimecodes;
  std::shared_ptr<NinePinDeck> fDeck;
  std::deque<std::vector<uint8_t>> fDeckChunks;
  bool fFlagA = true;
  bool fFlagB = false;
  uint32_t fReportFlags = 0;
  uint32_t fReportPeriod = 0xFFFF;
  int64_t fNextReport = INT64_MAX;
  int64_t fNextField = INT64_MAX;
  bool fSecondFieldNext = false;
  uint64_t fLastFrameCardTime = 0;
  bool fVideoRunning = false;
  bool fCapture = true;
  bool fStartedPending = false;
  uint64_t fProgram[2] = {};  // capture, playback: bus address
  uint32_t fProgramBytes[2] = {};
  Cursor fCursor;
  uint64_t fFrames = 0;
  uint64_t fSourceFrame = 0;  // pictures of this stream
  uint32_t fBlockViolations = 0;
  uint32_t fFlagViolations = 0;
  uint32_t fAddressFaults = 0;
  Source fSource = Source::kFrameNumbers;
  std::vector<uint8_t> fFileBytes;
  std::deque<std::vector<uint8_t>> fSink;
  std::deque<AncillaryLine> fSinkAncillary;
  AncillaryLine fTrailingAncillary;
  std::deque<int64_t> fSinkSampleTimes;
  // Played frames read and not yet out, oldest first, each with the
  // ancillary line that leaves with it.
  struct PipedFrame {
    std::vector<uint8_t> picture;
    AncillaryLine ancillary;
  };
  std::deque<PipedFrame> fOutputPipe;
  int64_t fLastNow = 0;
  int64_t fNextSerial = 0;
  uint64_t fPosted = 0;
  // Audio.
  double fDrift = 0;
  std::vector<AudioSource> fSources = std::vector<AudioSource>(kAudioChannels);
  bool fAudioClock = true;
  int32_t fSkew = 0;
  uint64_t fAudioProgram[2] = {};  // input, output: bus address
  uint32_t fAudioProgramBytes[2] = {};
  Cursor fAudioCursor[2];
  bool fAudioRunning[2] = {};
  double fAudioStart = 0;  // card time of frame 0
  uint64_t fAudioFrames = 0;
  std::vector<std::vector<int32_t>> fOutputCapture = std::vector<std::vector<int32_t>>(kAudioChannels);
  uint64_t fCaptureStart = 0;
};

}  // namespace hardware
