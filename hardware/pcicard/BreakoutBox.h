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
// Converters: a generator per input channel (a sine of a frequency and a
// level in dBFS, or silence) and a capture per output channel; a loopback
// cable feeds output n back into input m.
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

  explicit BreakoutBox(Model model, uint8_t firmware = 0x21, uint8_t hardware = 0x10);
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

  // Converters: the sample (24-bit signed) input `channel` carries at
  // frame `frame` of a stream at `rate` Hz, and what output `channel`
  // received.
  void SetInputSine(uint32_t channel, double hz, double dbfs);
  void SetInputSilent(uint32_t channel);
  void SetLoopback(uint32_t output, uint32_t input);
  int32_t InputSample(uint32_t channel, uint64_t frame, double rate) const;
  void OutputSample(uint32_t channel, int32_t sample);
  const std::vector<int32_t>& Captured(uint32_t channel) const;

 private:
  void Handle(const std::vector<uint8_t>& message);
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
  std::map<uint32_t, std::vector<int32_t>> fCaptured;
  Descriptor fDescriptor;
  int fCorruptStep = -1;
  std::map<uint8_t, std::vector<uint8_t>> fOverrides;
};

}  // namespace hardware
