// A breakout box on one of the card's links, as its link side sees it:
// system-exclusive messages F0 ... F7, one byte per frame group per
// direction. Every box answers the MIDI identity request F0 7E 7F 06 01
// F7 with F0 7E 7F 06 02 00 00 33 <family, 2 bytes little-endian> <model
// type, 2 bytes> <firmware> <hardware> 00 00 F7 and announces itself after
// power-up with F0 00 00 33 20 <link> 02 03 52 F7.
//
// State: the Pyrrin family keeps bytes 7-10 of its state message
// F0 00 00 33 22 01 00 s7 s8 s9 s10 00 00 00 00 F7 and answers the query
// F0 00 00 33 23 01 F7 with that message, bit 4 of s9 (the one-shot send
// flag) cleared. The Trosk family (Trosk, Troskmk3, Halvek) keeps its last
// state message F0 00 00 33 20 7F 02 01 01 ... F7 and answers the query
// F0 00 00 33 20 00 02 20 01 F7 with it. A box of an unknown model
// answers only the identity request.
//
// Converters: the card runs them frame by frame at its rate. An input
// converter delivers what its socket carried kInputDelay frames before; an
// output converter plays its sample kOutputDelay frames after it came. A
// Morvath whose state message sets AES mode (bit 4 of s7) with the
// double-link flag (bit 5 of s9), as at four times the base rate, runs its
// converters at twice the link's frame rate: each frame of the
// link carries two samples of each of its channels 0 to 11, the even one
// in the channel's own slot and the odd one in the slot 12 channels up
// (channels 12 to 23 carry no sockets of their own then). A
// socket carries its generator (a sine of a frequency and a level in dBFS,
// or silence) or, through a loopback cable, what an output plays in the
// same frame. What the outputs play is captured per channel (the last
// kCaptureFrames frames since the rate last changed) and can be written as
// a WAV file: on request, and to the capture file when the box is pulled or
// switched off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace hardware {

class BreakoutBox {
 public:
  enum class Model { kPyrrin, kMorvath, kTrosk, kTroskmk3, kHalvek, kNano, kUnknown };
  // How the box answers a state query; a mute box answers nothing at all
  // and does not announce itself.
  enum class Answer { kEcho, kWrong, kSilent, kMute };

  static constexpr uint32_t kChannels = 24;
  static constexpr uint32_t kInputDelay = 22;
  static constexpr uint32_t kOutputDelay = 23;
  static constexpr size_t kCaptureFrames = size_t{1} << 19;

  explicit BreakoutBox(Model model, uint8_t firmware = 0x21, uint8_t hardware = 0x10);
  ~BreakoutBox();
  BreakoutBox(const BreakoutBox&) = delete;
  BreakoutBox& operator=(const BreakoutBox&) = delete;
  // The model a machine description names ("Pyrrin", "Morvath", "Trosk",
  // "Troskmk3", "Halvek"); false for any other word.
  static bool ModelOfName(const std::string& name, Model* model);

  // What a self-describing box (family 2) tells of itself, step by step:
  // F0 00 00 33 20 7F 02 20 s F7 asks step s (2 name and counts, 3 bank
  // kinds, 4 channel counts, 5 clock-source kinds, 6 channel bitmaps, 9
  // channel counts again), F0 00 00 33 20 7F 02 20 k i F7 the name of
  // bank (k = 7) or clock source (k = 8) i. Replies: F0 00 00 33 20 7F
  // <checksum> <data> F7, the checksum the sum of the data bytes & 0x7F.
  struct Descriptor {
    uint8_t identity[2] = {0x02, 0x00};  // bytes 10 and 11 of the identity reply
    std::string name = "Nanobox";
    std::vector<uint8_t> bankKinds;
    std::vector<std::string> bankNames;
    std::vector<uint8_t> channelCounts;
    std::vector<uint8_t> clockKinds;
    std::vector<std::string> clockNames;
    uint8_t bitmaps[8] = {};
  };
  void SetDescriptor(const Descriptor& d) { fDescriptor = d; }
  // The next reply to step `step` carries a wrong checksum.
  void CorruptNextReply(uint8_t step) { fCorruptStep = step; }
  // Data bytes sent in place of the step's own (a box that describes
  // itself wrongly).
  void OverrideStep(uint8_t step, const std::vector<uint8_t>& data) { fOverrides[step] = data; }

  Model GetModel() const { return fModel; }
  uint16_t Family() const;
  uint16_t ModelType() const;

  // The link side (the card calls these once per frame group).
  void PowerUp(uint32_t link);
  void Receive(uint8_t byte);
  bool Transmit(uint8_t* byte);

  // Test switches and what a test reads.
  void SetAnswer(Answer answer) { fAnswer = answer; }
  // Every complete message the box received, in order.
  const std::vector<std::vector<uint8_t>>& Received() const { return fReceived; }
  size_t CountReceived(const std::vector<uint8_t>& prefix) const;
  // The state message the box keeps (empty before the first).
  const std::vector<uint8_t>& State() const { return fState; }
  void SendRaw(const std::vector<uint8_t>& bytes);

  // Converters (24-bit signed samples). InputSample is the socket's
  // signal at frame `frame` of a stream at `rate` Hz: its generator, or on
  // a cable what the output played then (0 when not captured).
  void SetInputSine(uint32_t channel, double hz, double dbfs);
  void SetInputSilent(uint32_t channel);
  // A cable from output `output` to input `input`; a second cable into the
  // same input replaces the first.
  void SetLoopback(uint32_t output, uint32_t input);
  // Cables from every output to the input of the same number.
  void LoopOutputsToInputs();
  int32_t InputSample(uint32_t channel, uint64_t frame, double rate) const;
  // The card's side, once a frame, inputs first: the 24 samples the input
  // converters deliver at `frame`, then the 24 the card sends the output
  // converters at that frame.
  void ConvertInputs(uint64_t frame, double rate, int32_t* samples) const;
  void PlayOutputs(uint64_t frame, double rate, const int32_t* samples);
  // The nominal rate the card runs the box's link at (44100, 48000, 88200,
  // 96000 ...); a change starts the capture afresh. StreamRate is the rate
  // the converters run at: twice that on a double link.
  void SetStreamRate(uint32_t hz);
  uint32_t StreamRate() const { return fStreamRate * (fDoubleLink ? 2 : 1); }
  bool DoubleLink() const { return fDoubleLink; }
  // What output `channel` played, oldest first, and the sample (at the
  // converters' rate) of its first.
  const std::vector<int32_t>& Captured(uint32_t channel) const;
  uint64_t CaptureStart() const { return fCaptureStart; }
  // The capture of all 24 outputs as a 24-bit WAV file at the stream rate.
  bool WriteCaptureWav(const std::string& path, std::string* error) const;
  // Where the box writes its capture when it is pulled or switched off
  // (empty: nowhere).
  void SetCaptureFile(const std::string& path) { fCaptureFile = path; }
  const std::string& CaptureFile() const { return fCaptureFile; }
  // Writes the capture to the capture file, if one is set; says why not on
  // the error stream.
  void SaveCapture() const;

 private:
  void Handle(const std::vector<uint8_t>& message);
  // New clocks: the converters settle and the capture starts again.
  void RestartConverters();
  void AnswerDescriptor(const std::vector<uint8_t>& request);
  void Queue(const std::vector<uint8_t>& message);
  bool IsTroskFamily() const;

  struct Sine {
    double hz;
    double amplitude;
  };

  Model fModel;
  uint8_t fFirmware;
  uint8_t fHardware;
  Answer fAnswer = Answer::kEcho;
  std::vector<uint8_t> fIncoming;
  std::deque<uint8_t> fOutgoing;
  std::vector<std::vector<uint8_t>> fReceived;
  std::vector<uint8_t> fState;
  std::map<uint32_t, Sine> fSines;
  std::map<uint32_t, uint32_t> fLoopback;  // input <- output
  // The converters' delay lines, by frame modulo kLine, each row tagged
  // with its frame: what the card sent the outputs, what the sockets
  // carried.
  static constexpr uint32_t kLine = 64;
  struct Row {
    uint64_t frame = UINT64_MAX;
    int32_t samples[kChannels] = {};
  };
  Row fSent[kLine];
  Row fSockets[kLine];
  uint32_t fStreamRate = 48000;
  bool fDoubleLink = false;
  uint64_t fCaptureStart = 0;
  std::vector<std::vector<int32_t>> fCaptured = std::vector<std::vector<int32_t>>(kChannels);
  std::string fCaptureFile;
  // The capture file holds what the outputs played so far.
  mutable bool fCaptureSaved = false;
  Descriptor fDescriptor;
  int fCorruptStep = -1;
  std::map<uint8_t, std::vector<uint8_t>> fOverrides;
};

}  // namespace hardware
