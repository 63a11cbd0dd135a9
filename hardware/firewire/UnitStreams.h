// The isochronous streams of a simulated FireWire unit: the packets it
// talks (one per bus cycle, its inputs sampled on its own drifting sample
// clock) and the packets it hears from the host (its outputs, taken into a
// capture ring per channel at their timestamps).
//
// Packet on the wire (quadlets big-endian): {0b00 + node, Q, 0x04, data
// block counter} {0x82 0x22 0xFF 0xFF}, then n frames or none. A frame is Q
// quadlets: its timestamp (cycle count << 12 | offset), then the 24-bit
// samples, three bytes per slot, the rest of the last quadlet zero. The
// counter counts frames modulo 256 and a packet carries the count after its
// own frames. Each frame is stamped with the bus time at which it was
// sampled plus the transfer delay the host takes off (3 cycles).
//
// Times here are counted in bus offset ticks (24.576 MHz, 3072 a cycle)
// from the bus's cycle 0, so nothing wraps inside the unit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/firewire/SampleClock.h"

namespace hardware {

class LtcSignal;
class WavSignal;

// Where the audio sits in a model's frames, as its stream layout says.
struct StreamLayout {
  uint32_t sendSlots = 0;         // slots of the frames the unit talks
  uint32_t sendSampleOffset = 0;  // payload byte of input channel 0
  uint32_t inputs = 0;
  uint32_t listenSlots = 0;         // slots of the frames the unit hears
  uint32_t listenSampleOffset = 0;  // payload byte of output channel 0
  uint32_t outputs = 0;
  // Payload bytes of the MIDI flag (bit 0: a byte in this frame) and data
  // in the frames the unit hears, and in the frames it talks the bytes of
  // its MIDI input.
  uint32_t listenMidiFlag = 0;
  uint32_t listenMidiData = 2;
  // The serial sample position the unit sends one bit a frame: none, in
  // bit 0 of each talked frame's last byte, or inverted in bit 1 of
  // payload byte 0. A position takes 66 frames: 33 zero bits, a 1, then
  // 32 bits, most significant first, of the index of the frame after the
  // last bit plus 5,760,063, so the host finds the index of the first
  // frame it examined.
  enum class PositionBit { kNone, kLastByte, kPayload0Inverted } positionBit = PositionBit::kNone;
  // The interface's timecode edge word in the talked frames: none, or a
  // 16-bit little-endian word at payload bytes 4-5 whose bit 15 marks a
  // frame in which the timecode input changed level and whose bits 0-11
  // give the change's place after the frame's time, in half offset ticks
  // (49.152 MHz). The word's other bits stay as they were.
  enum class EdgeWord { kNone, kPayload4 } edgeWord = EdgeWord::kNone;
};

// What the unit saw of one host packet.
struct HeardPacket {
  int64_t cycle;        // the bus cycle it came in (from boot)
  uint8_t counter;      // its data block counter
  uint32_t frames;
  uint32_t firstStamp;  // its first frame's timestamp word (0 without frames)
};

// A MIDI byte the unit found in a heard frame.
struct HeardMidiByte {
  int64_t cycle;  // the cycle the packet came in
  int64_t ticks;  // the frame's presentation time (offset ticks from cycle 0)
  uint8_t byte;
};

// What a unit with its own signal processing adds to its frames: the
// filler sees each talked frame after its samples are written (its index
// since the start, the samples of its inputs, the payload bytes after the
// timestamp) and may write the bytes the samples leave free; the mixer sees
// each heard frame's output samples before they enter the capture (with the
// unit's input samples of that frame) and may add to them.
struct FrameHooks {
  std::function<void(uint64_t frame, const int32_t* inputs, uint32_t inputCount, uint8_t* payload, uint32_t bytes)>
      talked;
  std::function<void(uint64_t frame, const int32_t* inputs, uint32_t inputCount, int32_t* outputs,
                     uint32_t outputCount)>
      heard;
};

class UnitStreams {
 public:
  static constexpr int64_t kTicksPerCycle = 3072;
  static constexpr int64_t kTicksPerSecond = 24576000;
  static constexpr int64_t kTransferDelayCycles = 3;
  static constexpr size_t kMaxHeardLog = 1 << 20;

  // Quadlets of a frame with `slots` 24-bit slots, timestamp included.
  static uint32_t QuadletsPerFrame(uint32_t slots);

  // rate: the nominal sample rate; n: frames per data packet (8, 16, 32).
  UnitStreams(uint8_t node, const StreamLayout& layout, uint32_t rate, uint32_t framesPerPacket, double driftPpm);

  // One word per input channel: "silence", "counter" (a 24-bit frame
  // counter), "sine:<Hz>:<level>[:<swell Hz>]" (a level 0..1, or negative
  // in dBFS, "-12"; with a swell, the level rises and falls between its
  // value and an eighth of it that often a second, starting at the top), "loopback:<output>:<frames>",
  // "wav:<path>[:<channel>]" (a channel of a WAV file, from 0, looped, its
  // samples taken at the unit's rate), "ltc:<fps>[:<level>]" (SMPTE
  // timecode at 24, 25 or 30 frames a second from 01:00:00:00).
  // Unknown or missing words are silence; answers false when a word was
  // not understood.
  bool SetSources(const std::vector<std::string>& sources);
  // Why the last SetSources did not understand a word (empty when it did).
  const std::string& SourceError() const { return fSourceError; }
  // Whether a machine description's source word is one SetSources
  // understands (a loopback's output is checked against the unit's outputs
  // when its streams are made); false with why.
  static bool IsSourceWord(const std::string& word, std::string* why);
  // The signal at the interface's timecode input, sent as edge words
  // where the layout has them: "" (none) or "ltc:<fps>" (SMPTE timecode
  // at 24, 25 or 30 frames a second from 01:00:00:00, timed by the sample
  // clock). False, and no timecode, for another word.
  bool SetTimecode(const std::string& word);
  void SetHooks(FrameHooks hooks) { fHooks = std::move(hooks); }
  const StreamLayout& Layout() const { return fLayout; }

  // Starts both streams at a bus cycle: the sample clock's first frame is
  // sampled then; the counter and the capture start afresh.
  void Start(int64_t cycle);
  bool Running() const { return fRunning; }
  void Stop() { fRunning = false; }

  // The packet the unit talks in `cycle` (asked in increasing order; the
  // packets of cycles never asked for went out unheard).
  std::vector<uint8_t> PacketAt(int64_t cycle);

  // A host packet the unit heard in `cycle`: each frame is presented at
  // its timestamp; one stamped earlier than the cycle it came in is late.
  void Hear(int64_t cycle, const uint8_t* bytes, uint32_t length);

  // The output samples captured (24-bit, sign-extended), in presentation order.
  const std::vector<int32_t>& Capture(uint32_t output) const { return fCapture.at(output); }
  uint64_t LateFrames() const { return fLate; }
  // Frames whose presentation time passed between two heard frames.
  uint64_t MissingFrames() const { return fMissing; }
  // Writes the capture as a 24-bit PCM WAV file (one channel per output,
  // the nominal rate), through a temporary name renamed into place; on
  // failure the old file stays and `error` says why.
  bool WriteCaptureWav(const std::string& path, std::string* error) const;
  // The host packets heard since the start (the first million), packets
  // whose counter was not the previous one plus their frames (mod 256),
  // and the MIDI bytes heard.
  const std::vector<HeardPacket>& HeardPackets() const { return fHeardPackets; }
  uint64_t CounterErrors() const { return fCounterErrors; }
  const std::vector<HeardMidiByte>& HeardMidi() const { return fHeardMidi; }
  // Bytes arriving at the unit's MIDI input, one every 320 us as the
  // 31250-baud line brings them (ten bits a byte); each goes out in the
  // flag and data bytes of the first frame sampled after it arrived.
  static constexpr int64_t kMidiByteTicks = 7865;
  void QueueMidiIn(const std::vector<uint8_t>& bytes);
  size_t MidiInWaiting() const { return fMidiIn.size(); }
  std::vector<uint8_t> TakeMidiIn() {
    std::vector<uint8_t> left(fMidiIn.begin(), fMidiIn.end());
    fMidiIn.clear();
    return left;
  }
  uint8_t Counter() const { return fCounter; }
  uint64_t FramesSent() const { return fSent; }
  // Jitter of the sampling instants, at most +-`us` microseconds (kept
  // below a quarter frame so the frames stay in order); deterministic.
  void SetJitterUs(double us);
  // The sample clock in Hz (the nominal rate with the drift).
  double SampleClockHz() const { return fClockHz; }
  // While on, the sample clock follows the frames heard from the host
  // (a unit clocked from the host's stream, see SampleClock); the inputs'
  // timecode stays on the unit's own oscillator. Kept across starts.
  void SetFollowHost(bool on) { fClock.Follow(on, fSent); }
  const SampleClock& Clock() const { return fClock; }

  // For streams of other wire formats (the USB units'), which keep the
  // sources, the sample clock and the capture here:
  // the time (offset ticks from cycle 0) at which frame k is sampled,
  double FrameTime(uint64_t frame) const { return SampleTime(frame); }
  // the sample of an input in frame k,
  int32_t InputSample(uint32_t input, uint64_t frame) const {
    return input < fSources.size() ? SampleOf(input, frame) : 0;
  }
  // and one output frame presented at `ticks` (counted late when before
  // the cycle `heardCycle` it came in, missing frames counted from the
  // gap since the last).
  void Present(int64_t heardCycle, int64_t ticks, const int32_t* outputs, uint32_t count);

 private:
  struct Source {
    enum Kind { kSilence, kCounter, kSine, kLoopback, kWav, kLtc } kind = kSilence;
    std::shared_ptr<WavSignal> wav;
    std::shared_ptr<LtcSignal> ltc;
    double frequency = 0;
    double level = 0;
    double swell = 0;  // Hz of the sine's level swell, 0 for a steady level
    uint32_t output = 0;
    uint32_t delay = 0;
  };
  // One source word read for a unit of `outputs` outputs at `rate`; false
  // with why (the source is then silence).
  static bool ParseSource(const std::string& word, uint32_t outputs, uint32_t rate, Source* source,
                          std::string* why);
  // The time (offset ticks from cycle 0) at which frame k is sampled.
  double SampleTime(uint64_t frame) const;
  int32_t SampleOf(uint32_t input, uint64_t frame) const;
  // The serial position's bit of frame k into the talked frame.
  void WritePositionBit(uint64_t k, uint8_t* frame, uint32_t q) const;
  // The edge word of frame k (stamped at `stamp` ticks, the transfer delay
  // left out) into the talked frame's payload.
  void WriteEdgeWord(uint64_t k, int64_t stamp, uint8_t* payload) const;

  uint8_t fNode;
  StreamLayout fLayout;
  uint32_t fRate;
  uint32_t fN;
  double fClockHz;
  double fJitterTicks = 0;
  std::vector<Source> fSources;
  std::shared_ptr<LtcSignal> fTimecode;  // the timecode input, null for none
  std::string fSourceError;
  FrameHooks fHooks;
  bool fRunning = false;
  int64_t fStartTicks = 0;
  uint64_t fSent = 0;  // frames sent (the next frame's index)
  uint8_t fCounter = 0;
  std::vector<std::vector<int32_t>> fCapture;
  uint64_t fLate = 0;
  uint64_t fMissing = 0;
  bool fHeardAny = false;
  int64_t fLastHeardTicks = 0;
  std::vector<HeardPacket> fHeardPackets;
  bool fHeardPacket = false;
  uint8_t fHeardCounter = 0;
  uint64_t fCounterErrors = 0;
  std::vector<HeardMidiByte> fHeardMidi;
  std::deque<uint8_t> fMidiIn;
  int64_t fMidiInNext = 0;  // when the next input byte has arrived (offset ticks)
  SampleClock fClock;
};

}  // namespace hardware
