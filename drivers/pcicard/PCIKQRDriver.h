// The two card classes: PCIKQRDriver for the first generation (device ID
// 3) and PCIKQRDriver2 for the second (4 and 5). They make the hardware
// object of their generation and answer the card-specific slots of
// SLDriver.
#pragma once

#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/MeterBank.h"
#include "drivers/pcicard/SLDriver.h"

namespace sl {

class PCIKQRDriver : public SLDriver, public BufferPositionSink, public CardMixerHost {
 public:
  PCIKQRDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
               const CM_PARTIAL_RESOURCE_LIST* resources);
  ~PCIKQRDriver() override;

  uint32_t GetCardType() const override { return 1; }
  const char16_t* GetCardModelName() const override { return u"PCI-KQR"; }
  int IsFeatureSupported(uint32_t feature, StatusBlock* status) const override;
  bool InitMixerVoices() override { return Initialise(); }
  PCIKQRNanoDriver* CreateHardware() override;
  // Sources 4 to 7 are the video sync of the interface on link source - 4,
  // offered only while an interface that has one is there.
  bool IsClockSourceAvailable(uint32_t source) const override {
    if (source > 11 || source == 1) return false;
    if (source < 4 || source > 7) return true;
    const SLInterface* i = Interface(source - 4);
    return i && i->HasVideoSync();
  }
  uint32_t GetInputLatency() const override { return 22; }
  uint32_t GetOutputLatency() const override { return 23; }
  // Both generations run multiples 1 and 2 natively.
  bool IsNativeRateMultiple(uint32_t multiple) const override { return multiple == 1 || multiple == 2; }
  void OnDmaPoint() override;
  // The timecode generator; "reader locked" answers whether the generator
  // runs and the reader time is the generator's frame, as the DSP says.
  void StartSMPTEGenerator(StatusBlock* status, uint64_t position) override {
    ServeGeneratorRequest(status, true, position);
  }
  void StopSMPTEGenerator(StatusBlock* status) override { ServeGeneratorRequest(status, false, 0); }
  uint32_t IsSMPTEReaderLocked(StatusBlock*) override { return GeneratorRunning() ? 1 : 0; }
  uint32_t GetSMPTEReaderTime(StatusBlock*) override {
    return fHardware && fHardware->ControlBlock() ? fHardware->ReadGeneratorTime() : 0;
  }

  // The card mixer.
  CardMixer* Mixer() const override { return fMixer; }
  void ReloadMixer() override;
  void RefreshMixerOutputs() override {
    if (fMixer && fHardware && fHardware->ControlBlock()) fMixer->RefreshOutputGroups();
  }
  void ApplyInputTrims() override;
  void ApplyMonitorTakeover(bool on) override {
    if (!fMixer) return;
    if (on)
      for (uint32_t k = 0; k < kChannelCount; ++k) {
        MonitorBlock m = Monitor(k);
        m.on = 0;
        SetMonitor(k, m);
      }
    fMixer->ApplyMixCell(false, true);
  }
  // The meters start afresh after a resync of the interfaces.
  void ResyncCard() override;
  void RestoreHardware() override {
    if (fMixer && fHardware && fHardware->ControlBlock()) fMixer->RestoreHardware();
  }
  void ApplyRateMultiple() override {
    if (fMixer && fHardware && fHardware->ControlBlock()) fMixer->ApplyRateMultiple();
  }
  void SetHardwareRateMultiple(uint32_t multiple, uint32_t halfRateMask) override;
  MeterBank* Meters() const override { return fMeters; }
  // Request (200 bytes): pair, count, count input channels; reply (416
  // bytes): levels, clip states from 192, the bus meters from 384.
  void GetMixerMeters(StatusBlock* status, const uint8_t* request, uint8_t* reply) override;
  void GetDSPResourcePercent(StatusBlock* status, uint32_t* average, uint32_t* peak) override;
  void SetMeterScale(uint32_t channel, uint8_t scale) override {
    if (fMeters && channel < MeterBank::kChannels) fMeters->SetScale(channel, scale);
  }

  // What the mixer reads of the card.
  uint32_t ReadControl(uint32_t offset) override;
  void WriteControl(uint32_t offset, uint32_t value) override;
  uint32_t ReadDsp(uint32_t address) override;
  void WriteDsp(uint32_t address, uint32_t value) override;
  uint32_t* ProgramBuffer() override;
  uint32_t ProgramBusAddress() override;
  uint32_t MixerRateMultiple() override { return RateMultiple(); }
  void PostMixerEvent(uint32_t code) override { PostEvent(code, 0); }
  bool IsInputActive(uint32_t input) override { return input < kChannelCount && Input(input).active; }
  uint32_t InputPairRole(uint32_t input) override { return input < kChannelCount ? Input(input).pairRole : 0; }
  uint32_t OutputPairRole(uint32_t output) override { return output < kChannelCount ? Output(output).pairRole : 0; }
  bool IsOutputActive(uint32_t output) override { return output < kChannelCount && Output(output).active; }
  bool IsOutputListed(uint32_t output) override;
  bool HostMonitoring() override { return MonitorTakeover(); }
  bool MonitorOn(uint32_t input) override { return Monitor(input).on != 0; }
  int32_t MonitorOutput(uint32_t input) override { return Monitor(input).output; }
  uint8_t MonitorGain(uint32_t input) override { return Monitor(input).gain; }
  uint8_t MonitorPan(uint32_t input) override { return Monitor(input).pan; }
  uint8_t Trim(uint32_t input) override { return InputTrim(input); }
  bool InputSwitch(uint32_t input) override { return SLDriver::InputSwitch(input) != 0; }

 protected:
  virtual PCIKQRNanoDriver* NewCardHardware();
  // Voices per rate-multiple step: 96 on the first generation.
  virtual uint32_t VoiceStride() const { return 96; }
  CardMixer* fMixer = nullptr;
  MeterBank* fMeters = nullptr;
  uint32_t fLoadFigures[2] = {};
  int64_t fLastLoadTick = 0;
};

class PCIKQRDriver2 : public PCIKQRDriver {
 public:
  using PCIKQRDriver::PCIKQRDriver;
  uint32_t GetCardType() const override { return 2; }
  uint32_t GetWordOut() const override { return fWordOut; }
  // Mode 0 clears every link's bank masks; otherwise each Troskmk3 bank in
  // format 0 joins both masks (0xFF << 8 x bank), written for every link.
  void SetWordOut(uint32_t mode) override;
  uint32_t HasWordOut() const override { return 1; }

 protected:
  PCIKQRNanoDriver* NewCardHardware() override;
  uint32_t VoiceStride() const override { return 180; }

 private:
  uint32_t fWordOut = 0;
};

}  // namespace sl
