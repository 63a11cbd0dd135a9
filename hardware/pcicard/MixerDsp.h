// The card DSP's mixer stage, run once per frame while a mixer program
// runs: each voice's sample (the input its byte of the voice input map
// names, link x 25 + channel) times its two gain words (unsigned, 0x80000000
// = unity) gives the voice's word for each side; the uploaded program sums
// them into the output words (channel c at word c + c / 24, samples in the
// upper 24 bits). A program switch crossfades over the step the host gave:
// register B0 carries the rising half (joining voices) and the falling half
// (leaving voices) until the fade is over, then 0. Gain ramps are applied
// whole when the host starts them. The samples the host plays reach the
// program through the played pairs (register 1 of each side walks them,
// one pair of output slots after another: see SetPlayed).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hardware/pcicard/DspInterpreter.h"
#include "hardware/pcicard/DspMemory.h"

namespace hardware {

class MixerDsp {
 public:
  static constexpr uint32_t kVoices = 180;
  static constexpr uint32_t kChannels = 96;

  void OnCopy(uint32_t destination, uint32_t bytes) { fLengths[destination] = bytes / 4; }
  // The host asked to run the program at +120 with the step at +112.
  void OnSwitch(const DspMemory& memory, uint32_t block);
  // The host started the gain ramps (+268).
  void OnRamp(DspMemory& memory, uint32_t block);
  bool Running() const { return fDsp.Loaded(); }
  // Reads the voice input map and the gains for the period's frames.
  void BeginPeriod(const DspMemory& memory, uint32_t block);
  // The input channels the voices and the meter slots read.
  const std::vector<uint32_t>& UsedChannels() const { return fUsed; }
  // Whether frames need running: a program or a meter slot map.
  bool Active() const { return Running() || fMetering; }
  // The DSP's meter slots (24 or 48), and a request of the host (+124):
  // the peaks since the last request go to the result list the request
  // toggle names, the slot map the map toggle names is taken up.
  void SetMeterSlots(uint32_t slots) { fMeterSlots = slots; }
  void OnMeterRequest(DspMemory& memory, uint32_t block, uint32_t value);
  // The cycles the program took in the last frame.
  uint32_t LastCycles() const { return fLastCycles; }
  // The frame's samples of the ring's output slots (24-bit), in slot order.
  // Slots 2j and 2j + 1 form played pair j, which the program of the j-th
  // output pair the host plays loads: the left sample on side A, the right
  // on side B, each as two words that both hold the sample's word (sample
  // << 8) with its halves swapped, the DSP's half-word order.
  void SetPlayed(const int32_t* samples, uint32_t count);
  // One frame: 96 input samples (24-bit) in, 96 output samples out.
  // False when the program faulted (the outputs are then silent).
  bool Frame(const int32_t* inputs, int32_t* outputs);
  // The metered pair's words (stage 0 and 1) of a side, as last stored.
  uint32_t MeterWord(int stage, int side) const;
  const std::string& Fault() const { return fFault; }

 private:
  class Bus : public DspBus {
   public:
    uint32_t ReadWord(uint32_t address) override;
    void WriteWord(uint32_t address, uint32_t value) override;
    std::vector<uint32_t> words = std::vector<uint32_t>(1024);
  };

  std::map<uint32_t, uint32_t> fLengths;  // program words by slot address
  DspInterpreter fDsp;
  Bus fBus;
  uint32_t fStep = 0;
  uint32_t fFadeLeft = 0;
  uint32_t fRising = 0;
  uint32_t fFalling = 0;
  uint8_t fChannel[kVoices] = {};
  uint32_t fGain[kVoices][2] = {};
  std::vector<uint32_t> fUsed;
  std::string fFault;
  uint32_t fMeterSlots = 48;
  bool fMetering = false;
  uint8_t fMeterChannel[48];
  uint16_t fPeak[kChannels] = {};
  uint16_t fBusPeak[4] = {};
  uint32_t fLastCycles = 0;
  void UpdateUsed();
};

}  // namespace hardware
