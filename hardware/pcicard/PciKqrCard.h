// The PCI audio card with its DSP and FPGA, as the bus and a driver see it.
//
// Configuration space: vendor kVendorId, device 3 (first generation), 4 or
// 5 (second generation); any other device id is a card no driver knows.
// Ranges, in BAR order: 16 bytes of I/O ports, window 0 (0x400000 bytes:
// the DSP memory page the page port selects) and window 1 (0x800000 bytes:
// the DSP registers 0x01800000..0x01FFFFFF); one shared, latched
// interrupt line.
//
// Ports: +0 status (reads bit 1 while an interrupt is pending; writing 4
// masks the interrupt, 0 enables it), +4 control (1 holds the DSP in
// reset, 2 starts it), +8 page (DSP address >> 22 of window 0).
//
// FPGA: configured from the DSP's pins, least significant bit first: the
// first generation through serial port 0's pin register 0x018C0024 (data
// bit 5, program bit 3, done bit 6 read) clocked by serial port 1's
// 0x01900024 bit 0; the second through the pin registers 0x01B00000
// (enable), 0x01B00004 (direction), 0x01B00008 (value: bit 7 clock, bit 6
// program, bit 5 data). A rising program pin starts a configuration; it is
// done when exactly the length its header declares arrived and the CRC-32
// matches (header: "ZFPG", u32 total length, u32 CRC-32 of the bytes after
// the header's 12).
//
// DSP: a start checks the FPGA, each program section (header "ZDSP",
// length, CRC-32, at its load address) and that the range below each was
// cleared; then, after kBootDelay on the machine clock, it writes its
// control block's address into the boot word. A dead DSP never does. While
// its run word (+84) is 1 it runs one period of +96 samples at a time at
// base rate (from +152) x multiple: it reads the output slots of the
// period's frame groups from the DMA ring at bus address +92, writes the
// input slots, the link bytes and the 64-bit sample counter (words 5 and
// 6 of each group's last slot), moves the DMA point (+44) to the next
// period and raises the interrupt. Frame by frame, the boxes' input
// converters feed the mixer program, which also takes the frame's played
// samples (MixerDsp::SetPlayed), and what it stores for the 96 outputs goes
// to the boxes' output converters; the input slots carry what the input
// converters delivered in the same frame. Frame groups: slot 0, +108 output
// slots, +104 input slots, the last slot; 12 words a slot (packed 24-bit
// samples); +100 periods in the ring. The configuration word (+128) with
// bit 12 set doubles the rate; its bits 24 to 27 then mark the links that
// carry a byte only once per two frame groups (repeated in both).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardTimecode.h"
#include "hardware/pcicard/DspMemory.h"
#include "hardware/pcicard/MixerDsp.h"
#include "hardware/pcicard/SyncPortDevice.h"
#include "hardware/pcie/PcieUnit.h"

namespace hardware {

class PciKqrCard : public PcieUnit {
 public:
  static constexpr uint16_t kVendorId = 0x524E;
  static constexpr int64_t kBootDelay = 20'000;  // 2 ms in machine ticks
  static constexpr uint32_t kBlockWords = 12;

  // Sizes of the card's images (bitstream, program sections 1 and 2) as
  // each generation's driver carries them.
  struct ImageSizes {
    uint32_t bitstream;
    uint32_t section1;
    uint32_t section1Clear;
    uint32_t section2;  // 0: none
    uint32_t section2Address;
    uint32_t section2Clear;
    uint32_t bootWord;
    uint32_t controlBlock;  // where the DSP publishes its control block
    bool serialPins;        // FPGA through the serial port pins, else GPIO
  };
  static ImageSizes SizesFor(uint16_t deviceId);

  PciKqrCard(std::string name, uint16_t deviceId, uint64_t serial);

  std::vector<Bar> Bars() const override;
  bool HasInterrupt() const override { return true; }
  uint32_t ReadBar(uint32_t bar, uint32_t offset, uint32_t width) override;
  void WriteBar(uint32_t bar, uint32_t offset, uint32_t width, uint32_t value) override;
  int64_t NextDue() const override;
  void Advance(int64_t now) override;

  // Test switches and what a test reads of the card.
  void SetDeadDsp(bool dead);
  // A DSP that never acknowledges a stop (+244).
  void SetStopAcknowledge(bool acknowledge);
  bool FpgaDone() const;
  bool DspBooted() const;
  uint32_t ControlPort() const;
  uint32_t PagePort() const;
  bool InterruptMasked() const;
  uint32_t ControlBlockAddress() const;
  uint32_t DspWord(uint32_t address) const;
  void SetDspWord(uint32_t address, uint32_t value);
  uint64_t Periods() const;
  // Every write to the DSP registers of window 1, in order (address, value).
  std::vector<std::pair<uint32_t, uint32_t>> RegisterWrites() const;
  // Samples the DSP read from output slot `slot` in the latest period.
  std::vector<int32_t> LastOutput(uint32_t slot) const;
  // Input slot k carries the breakout input the channel table (24 words at
  // the address of control word +20) names in its byte k, stored at index
  // k XOR 3 as link x 25 + channel; without a box on that link, a sine of
  // this frequency (0: silence).
  void SetInputSine(double hz);
  // Links 0 to 3 lead to breakout boxes. A plugged box powers up and
  // announces itself; a pulled one leaves its link down. Each frame group
  // carries one byte per link in each direction: the driver's in slot 0
  // (word 2i + 1 for link i: byte << 8, valid bit 17 + i), the box's in
  // the last slot (word i: byte << 16, valid bit 24; word 8 bits 0 to 3:
  // the links that carry a box).
  void PlugBox(uint32_t link, std::shared_ptr<BreakoutBox> box);
  void PullBox(uint32_t link);
  std::shared_ptr<BreakoutBox> Box(uint32_t link) const;
  // Link 4, the sync port.
  void PlugSyncDevice(std::shared_ptr<SyncPortDevice> device);
  // The DSP's timecode (CardTimecode): the signal on the timecode input
  // ("" or "ltc:<24|25|30>[:<level>]"; false for another word) and the
  // file the generator's output is captured to ("": none).
  bool SetTimecodeInput(const std::string& word);
  bool SetTimecodeCapture(const std::string& path, std::string* error);
  bool TimecodeGeneratorRunning() const;

 private:
  struct Fpga {
    bool active = false;
    bool done = false;
    uint32_t bits = 0;
    uint8_t byte = 0;
    std::vector<uint8_t> data;
    void Start();
    void Clock(bool bit);
  };

  uint32_t ReadDsp(uint32_t address);
  void WriteDsp(uint32_t address, uint32_t value);
  void WriteRegister(uint32_t address, uint32_t value);
  void StartDsp(int64_t now);
  bool SectionLoaded(uint32_t address, uint32_t length, uint32_t clear) const;
  void CatchUp(int64_t now);
  void Publish();
  void RunPeriod();
  int64_t PeriodTicks() const;
  // The rate the card runs its converters at, as its clock words name it:
  // the base rate (from +152) times 2 with configuration bit 12.
  uint32_t NominalRate() const;

  ImageSizes fSizes;
  mutable std::mutex fLock;
  DspMemory fMemory;
  MixerDsp fMixer;
  std::vector<std::pair<uint32_t, uint32_t>> fRegisterWrites;
  uint32_t fControl = 1;
  uint32_t fPage = 0;
  bool fMasked = true;
  bool fPending = false;
  bool fDead = false;
  bool fStopAck = true;
  Fpga fFpga;
  uint32_t fSerialPins = 0;
  uint32_t fSerialClock = 0;
  uint32_t fGpioValue = 0;
  bool fProgramHigh = false;
  int64_t fBootAt = INT64_MAX;
  bool fBooted = false;
  int64_t fNextPeriod = INT64_MAX;
  uint64_t fPeriodIndex = 0;
  uint64_t fSampleCounter = 0;
  uint64_t fPeriods = 0;
  // Per link, the byte a half-rate link repeats in the second group of its
  // pair (-1: none).
  int fHalfRateHeld[4] = {-1, -1, -1, -1};
  double fSineHz = 0;
  std::vector<std::vector<int32_t>> fLastOutput;
  // The period's working rows: the played samples of a frame group (frame
  // by frame, slot by slot) and what the input converters delivered.
  std::vector<int32_t> fPlayed;
  int32_t fGroupInputs[16][MixerDsp::kChannels] = {};
  std::shared_ptr<BreakoutBox> fBoxes[4];
  std::shared_ptr<SyncPortDevice> fSyncDevice;
  CardTimecode fTimecode;
};

}  // namespace hardware
