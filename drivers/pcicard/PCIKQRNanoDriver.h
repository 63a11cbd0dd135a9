// The card's hardware object: its resources (I/O ports, the two memory
// windows onto the DSP, the interrupt), the boot of the FPGA and the DSP,
// the words of the control block the DSP publishes, the audio and program
// DMA buffers and the interrupt routine. PCIKQRNanoDriver serves the first
// generation, PCIKQRNanoDriver2 the second.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/CardImage.h"
#include "drivers/pcicard/DmaBuffer.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdm.h"

namespace sl {

class FpgaLoader;

// What the interrupt routine tells the card: the DSP moved its DMA point.
class BufferPositionSink {
 public:
  virtual void OnDmaPoint() = 0;

 protected:
  ~BufferPositionSink() = default;
};

class PCIKQRNanoDriver : public PoolObject {
 public:
  // Control block words (byte offsets).
  enum : uint32_t {
    kDmaPointWord = 44,
    kSyncStatus1 = 52,
    kSyncStatus2 = 56,
    kSmpteRate = 64,
    kControlByte = 80,
    kRunWord = 84,
    kStreamFlag = 88,
    kBufferAddressWord = 92,
    kPeriodSamplesWord = 96,
    kPeriodCountWord = 100,
    kInputSlotsWord = 104,
    kOutputSlotsWord = 108,
    kClockConfigWord = 128,
    kClockModeWord = 132,
    kTimecodeOutputWord = 148,
    kRateWord = 152,
    kTimecodeSourceWord = 168,
    kStopAckWord = 244,
    kRampWord = 268,
    kTimingChanged = 276,
    kGeneratorTimeWord = 76,
    kTimecodeLevelWord = 220,
    kGeneratorStartWord = 232,
    kGeneratorFractionWord = 236,
    kTimecodeStopWord = 280,
  };

  PCIKQRNanoDriver(PDEVICE_OBJECT physicalDevice, const CM_PARTIAL_RESOURCE_LIST* resources,
                   BufferPositionSink* sink, StatusBlock* status);
  virtual ~PCIKQRNanoDriver();
  PCIKQRNanoDriver(const PCIKQRNanoDriver&) = delete;
  PCIKQRNanoDriver& operator=(const PCIKQRNanoDriver&) = delete;

  virtual void SetPeriodSize(uint32_t code);
  virtual void SetRunning(bool on);
  virtual void SetPeriodCount(uint32_t count);
  virtual bool Reboot();
  virtual bool Shutdown();
  void* GetBufferAddress() const { return fAudio ? fAudio->Address() : nullptr; }
  uint32_t GetBufferLength() const { return fAudio ? fAudio->Length() : 0; }
  uint32_t GetBufferBusAddress() const { return fAudio ? fAudio->BusAddress() : 0; }
  // The mixer program's buffer (10240 bytes) and its bus address.
  uint32_t* GetProgramAddress() const { return fProgram ? static_cast<uint32_t*>(fProgram->Address()) : nullptr; }
  uint32_t GetProgramBusAddress() const { return fProgram ? fProgram->BusAddress() : 0; }
  virtual bool Boot(StatusBlock* status);
  virtual void SetBufferAddress();
  virtual bool ServiceInterrupt();
  virtual void ApplyClockSource();
  virtual void ApplyRateFamily();
  virtual uint32_t GetMeterSlotCount() const { return 24; }
  virtual const CardImage& GetImage() const { return FirstGenerationImage(); }
  virtual FpgaLoader* CreateFpgaLoader();

  void SetRateFamily48k(bool family48k);
  bool Is48kFamily() const { return fFamily48k; }
  void SelectClockSource(uint32_t source);
  uint32_t ClockSource() const { return fClockSource; }
  // 0, or 16 when no buffer could be had.
  uint32_t AllocateAudioBuffer(uint32_t bytes);
  void FreeAudioBuffer() {
    if (fAudio) fAudio->Free();
  }
  uint32_t PeriodSamples() const { return fPeriodSamples; }
  uint32_t RateMultiple() const { return fRateMultiple; }
  uint32_t HalfRateMask() const { return fHalfRateMask; }
  // A new rate multiple and the links that run at half rate in it: the
  // configuration word is rebuilt (and, when it changed, held for 40000
  // samples and written), then the generator, freewheel and timecode
  // generator words follow the new multiple.
  void SetRateMultipleAndLinks(uint32_t multiple, uint32_t halfRateMask);
  // One link's half-rate bit: set for a link multiple below 2.
  void SetLinkHalfRate(uint32_t link, uint32_t linkMultiple);
  // Every period, with the links that carry a box: at a multiple of 2 or
  // more a link that stays silent for 100 periods goes to half rate.
  // True when the half-rate mask grew.
  bool UpdateLinkLock(uint32_t activity);

  // DSP addresses through the windows: 1 for 0x01800000..0x01FFFFFF, else 0.
  static int WindowOf(uint32_t address);
  uint32_t ReadDsp(uint32_t address);
  void WriteDsp(uint32_t address, uint32_t value);
  uint32_t ReadControl(uint32_t offset) { return ReadDsp(fControlBlock + offset); }
  void WriteControl(uint32_t offset, uint32_t value) { WriteDsp(fControlBlock + offset, value); }
  uint32_t ControlBlock() const { return fControlBlock; }
  void SetPage(uint32_t address);

  // Clock and timecode words.
  static uint32_t ConfigurationWord(uint32_t multiple, uint32_t halfRateMask);
  static uint32_t ClockTableEntry(uint32_t source);
  void WriteClockConfig();
  void WriteClockGenerator();
  void WriteClockMode();
  void SetFreewheelTimes(int32_t addressMs, int32_t clockMs);
  void SetFrameRates(uint32_t rate1, uint32_t rate2);
  void WriteTimecodeGenerator();
  uint32_t ReadSyncStatus();
  uint32_t ReadSmpteRate();
  void SetTimecodeSource(uint32_t source, bool locked);
  // The timecode-output word for the sample position at the given sync
  // status (pure: the rule the DSP's output follows).
  static uint32_t TimecodeOutputWord(uint32_t syncStatus, int64_t position, uint32_t frameRate1, uint32_t frameRate2,
                                     uint32_t base, uint32_t multiple, uint32_t timecodeSource);
  void WriteTimecodeOutput(int64_t position);
  // The timecode output's start words, the generator's start at a sample
  // position, the output's stop and level, and the generator's time in
  // frames as the DSP reports it.
  void SetTimecodeOutputStart(uint32_t a, uint32_t b, bool stop);
  void SetGeneratorStart(uint64_t position);
  void StopTimecodeOutput() { WriteControl(kTimecodeStopWord, 1); }
  void ApplyTimecodeLevel(uint32_t level) { WriteControl(kTimecodeLevelWord, level); }
  uint32_t ReadGeneratorTime() { return ReadControl(kGeneratorTimeWord); }

  // The largest average and peak DSP load the interrupt routine saw since
  // the last call (tenths of a percent); both start again from 0.
  void TakeLoad(uint32_t* average, uint32_t* peak) {
    *average = fLoadAverage;
    *peak = fLoadPeak;
    fLoadAverage = 0;
    fLoadPeak = 0;
  }
  bool InterruptConnected() const { return fInterrupt != nullptr; }
  bool InterruptConnectFailed() const { return fInterruptFailed; }
  // The I/O base, for the resource checks.
  ULONG PortBase() const { return fPortBase; }
  PDEVICE_OBJECT PhysicalDevice() const { return fPhysical; }

 protected:
  void WritePort(uint32_t offset, ULONG value);
  ULONG ReadPort(uint32_t offset);

 private:
  static BOOLEAN InterruptThunk(PKINTERRUPT interrupt, PVOID context);
  bool LoadSection(const uint8_t* bytes, uint32_t length, uint32_t address, uint32_t clear);

  PDEVICE_OBJECT fPhysical;
  DmaBuffer* fAudio = nullptr;
  DmaBuffer* fProgram = nullptr;
  uint32_t fClockSource = 0;
  bool fFamily48k = false;
  ULONG fPortBase = 0;
  volatile ULONG* fWindow0 = nullptr;
  volatile ULONG* fWindow1 = nullptr;
  bool fHaveInterrupt = false;
  bool fLatched = false;
  bool fShared = false;
  KAFFINITY fAffinity = 0;
  KIRQL fLevel = 0;
  ULONG fVector = 0;
  PKINTERRUPT fInterrupt = nullptr;
  bool fInterruptFailed = false;
  BufferPositionSink* fSink;
  uint32_t fAcknowledge = 0;
  uint32_t fPage = 0;
  uint32_t fControlBlock = 0;
  uint32_t fTables[5] = {};
  uint32_t fPeriodSamples = 256;
  uint32_t fSampleAccumulator = 0;
  uint32_t fLoadPeak = 0;
  uint32_t fLoadAverage = 0;
  int32_t fInterfaceClockDelay = 0;
  uint32_t fRateMultiple = 1;
  uint32_t fHalfRateMask = 0;
  uint32_t fLockCounters[4] = {};
  uint32_t fLinkActivity = 0;
  uint32_t fConfigWord = 0;
  int32_t fConfigHold = 0;
  uint32_t fFrameRate1 = 3000;
  uint32_t fFrameRate2 = 3000;
  int32_t fFreewheelAddressMs = 0;
  int32_t fFreewheelClockMs = 0;
  uint32_t fTimecodeSource = 0;
  bool fTimecodeLocked = false;
};

class PCIKQRNanoDriver2 : public PCIKQRNanoDriver {
 public:
  using PCIKQRNanoDriver::PCIKQRNanoDriver;
  uint32_t GetMeterSlotCount() const override { return 48; }
  const CardImage& GetImage() const override { return SecondGenerationImage(); }
  FpgaLoader* CreateFpgaLoader() override;
};

}  // namespace sl
