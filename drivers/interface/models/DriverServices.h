// The driver model's second interface: what the unit's audio device (and,
// through it, the driver shell) may ask of the model. Every driver model
// (Driver) implements it; an audio device holds its model only as
// DriverServices, so it never reaches the model's hooks directly.
//
// The operations keep one order. Those with a constant base answer have
// their body here; the others are implemented by Driver (Driver.cpp,
// DriverMixer.cpp, DriverServices.cpp) and may be overridden by the model
// classes. All of them arrive at passive level under the shell's API mutex,
// except ProcessInputBuffer and ProcessOutputBuffer, which the buffer period
// calls at dispatch level.
//
// `status` is the caller's StatusBlock; errors go into it with
// SetDriverError. "Item n" is configuration item n of the audio device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wdm/wdm.h"

class AudioDeviceHooks;
class TimecodeEngine;
class TransportProvider;
struct ClockRoute;
struct MeterQueueBlock;
struct MixerMessageRecord;
struct PeekRequest;
struct StatusBlock;
struct TalkbackRecord;

// The place of one unit's channels in the shared block, as StartAudio
// receives it: the block holds `stride` channels of 16 samples per period.
struct AudioLayout {
  uint32_t stride;
  uint32_t inputSlots;
  uint32_t inputChannels;
  uint32_t inputExtra;
  uint32_t firstInput;
  uint32_t outputSlots;
  uint32_t outputChannels;
  uint32_t outputExtra;
  uint32_t firstOutput;
};
static_assert(sizeof(AudioLayout) == 36);

class DriverServices {
 public:
  // kind 1 the firmware version, kind 2 the boot version; `capacity` is
  // the caller's buffer in characters. Another kind records error 11.
  virtual void GetVersionText(StatusBlock* status, uint32_t kind, char16_t* text, size_t capacity) = 0;
  virtual void SetAudioDevice(AudioDeviceHooks* device) = 0;
  virtual void WriteNotifyAddress(StatusBlock* status) = 0;
  // `layout` is the nine-word record {stride, input slots, input channels,
  // input extra, first input, output slots, output channels, output extra,
  // first output}.
  virtual void StartAudio(StatusBlock* status, uint32_t blockCount, const void* layout, void* sharedBlock,
                          bool opticalInIsOne, bool opticalOutIsOne) = 0;
  // Answers whether audio was running before.
  virtual bool PrepareAudio(StatusBlock* status) = 0;
  virtual void StopAudio(StatusBlock* status, bool final) = 0;
  virtual uint32_t SetStopBits(StatusBlock* status, bool final) = 0;
  virtual uint8_t GetInitialPedalState() = 0;
  // One period: the engine reads the inputs into the shared block and the
  // outputs out of it. The output side dims the monitor pairs first.
  virtual void ProcessInputBuffer(int32_t* block, int32_t* otherBlock, uint64_t* context, uint64_t* stamp) = 0;
  virtual void ProcessOutputBuffer(int32_t* block, int32_t* otherBlock) = 0;
  virtual void WriteDeviceRegister(StatusBlock* status, uint64_t address, uint32_t value) = 0;
  virtual NTSTATUS WriteRegister(StatusBlock* status, uint64_t address, uint32_t value) = 0;
  virtual uint32_t ReadDeviceRegister(StatusBlock* status, uint64_t address) = 0;
  virtual uint32_t GetFirmwareVersion() const = 0;
  virtual bool CanStream() = 0;
  virtual void Resynchronize() = 0;
  virtual TimecodeEngine* GetTimecodeEngine() const = 0;
  // Once a period while the SMPTE clock is selected (the DSP models).
  virtual void PeriodHook() {}
  virtual uint32_t GetProductId() const = 0;
  virtual void SetClock(StatusBlock* status, ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                        uint32_t clockFlags) = 0;
  virtual uint32_t GetClockMasterValue() = 0;
  virtual void GetMixerMeters(const uint8_t* /*request8*/, uint8_t* /*result144*/) {}
  virtual void GetMixerState(uint8_t* out) = 0;
  virtual void CommitMixer(uint8_t* image) = 0;
  virtual void OnDevicePacket(const uint8_t* bytes) = 0;
  virtual void EnableMidiPort(bool on) = 0;
  virtual uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) = 0;
  virtual void GetMonitorConfig(TalkbackRecord* out) = 0;
  virtual void ApplyTalkbackConfig(const TalkbackRecord* config) = 0;
  virtual uint32_t IsTalkbackSupported() { return 1; }
  // Talkback and listenback.
  virtual void SetTalkback(bool on) = 0;
  virtual void SetListenback(bool on) = 0;
  virtual bool SetTalkbackLink(bool on) = 0;
  virtual uint32_t IsTalkbackEngaged() = 0;
  virtual uint32_t IsListenbackEngaged() = 0;
  virtual uint32_t IsTalkbackLinkEngaged() = 0;
  virtual uint32_t GetTalkbackInput() = 0;
  virtual uint32_t GetListenbackInput() = 0;
  virtual uint32_t GetTalkbackDimLevel() = 0;
  virtual uint32_t GetListenbackDimLevel() = 0;
  virtual uint32_t GetTalkbackOutput(uint32_t output) = 0;
  virtual uint32_t GetListenbackOutput(uint32_t output) = 0;
  virtual void SetTalkbackOutput(uint32_t pair, uint32_t on) = 0;
  virtual void SetListenbackOutput(uint32_t pair, uint32_t on) = 0;
  // Item 0: the model's reset word.
  virtual void ResetMixer(uint32_t /*value*/) {}
  virtual TransportProvider* GetProvider() const = 0;
  virtual uint64_t GetDeviceUniqueId() = 0;
  virtual bool IsUSB() const = 0;
  virtual bool IsDeviceTransportReady() = 0;
  // The functional device was told it is being removed: waits for the unit
  // end there.
  virtual bool IsBeingRemoved() const { return false; }
  virtual void SetBuffersMapped(bool mapped) = 0;
  virtual bool HasThirdOpticalMode() const = 0;
  virtual void ReadAssignments() {}
  virtual void CopyMixerState(const uint8_t* image) = 0;
  // The front panel (the DSP models).
  virtual void SetPanelOwner(uint32_t /*owner*/, uint32_t /*first*/, uint32_t /*second*/) {}
  virtual void RefreshPanels() {}
  virtual void SendPanelEvent(uint32_t /*code*/, uint32_t /*value*/, uint32_t /*third*/, uint32_t /*fourth*/) {}
  // Items 1 and 17.
  virtual void SetItem1(uint32_t /*value*/) {}
  virtual void SetItem17(uint32_t /*value*/) {}
  virtual void WritePanelText(const uint8_t* /*bytes*/, uint32_t /*length*/) {}
  // Hardware presets (the DSP models); the name is 16 bytes.
  virtual void RecallHardwarePreset(uint32_t /*index*/) {}
  virtual uint32_t ReadDeviceInfoBlock(uint32_t /*index*/, uint8_t* /*block16*/) { return 0; }
  virtual void StoreHardwarePreset(uint32_t /*index*/, const uint8_t* /*name16*/) {}
  // Items 3, 4 and 5.
  virtual void SetOpticalInputMode(uint32_t /*mode*/) {}
  virtual void SetOpticalOutputMode(uint32_t /*mode*/) {}
  virtual void SetPhonesAssign(uint32_t /*value*/) {}
  virtual uint32_t GetOpticalInputMode() const = 0;
  virtual uint32_t GetOpticalOutputMode() const = 0;
  // Items 6, 7, 8.
  virtual void SetRateState(uint32_t /*value*/) {}
  virtual void SetRateMultiplier(uint32_t value) = 0;
  virtual uint32_t GetRateMultiplier() const = 0;
  virtual uint32_t GetPhonesAssign() const = 0;
  virtual uint32_t GetRateState() const = 0;
  virtual uint32_t GetMainsOutsVolumeAssign() const = 0;
  virtual void SetMainsOutsVolumeAssign(uint32_t /*value*/) {}
  // Item 9 (the number of return choices), items 10 and 12 (the channel
  // counts the unit reports) and item 11 (the number of phones choices).
  virtual uint32_t GetDeviceFeatureWord() = 0;
  virtual uint32_t GetItem10() = 0;
  virtual uint32_t GetItem12() = 0;
  virtual uint32_t GetReturnAssign() = 0;
  // Item 13, 15, 14, 16.
  virtual uint32_t GetMainConfigWord() const = 0;
  virtual uint32_t GetVideoSyncValue() const = 0;
  virtual void SetMainConfigWord(uint32_t /*word*/) {}
  virtual void SetItem14(uint32_t /*value*/) {}
  virtual uint32_t GetItem14() const = 0;
  virtual uint32_t GetWordClockOut() { return 0; }
  virtual void SetWordClockOut(uint32_t /*value*/) {}
  // The eight timecode digits (hours tens first).
  virtual void SetTimecodeStatus(const uint8_t* /*digits8*/) {}
  virtual uint32_t GetItem1() { return 0; }
  // The unit's channel layout may have changed.
  virtual void OnLayoutChanged() {}
  // The number of the first output pair in a mix's output byte.
  virtual uint32_t FirstMixOutput() { return 1; }
  // Items 17 and 18.
  virtual uint32_t GetItem17() { return 0; }
  virtual uint32_t GetItem18() { return 0; }
  virtual void SetItem18(uint32_t /*value*/) {}
  virtual bool IsClockModeSix() const = 0;
  // The mixer-message models' queues.
  virtual uint32_t GetMixerMessageMaxSize() { return 0; }
  virtual void ReadMixerMessage(MixerMessageRecord* /*record*/) {}
  virtual void SendMixerMessage(const MixerMessageRecord& /*record*/) {}
  virtual void PeekMixerMessage(const PeekRequest& /*request*/, MixerMessageRecord* /*result*/) {}
  // Item 19 (which = 1) and item 20 (which = 0).
  virtual uint32_t GetDeviceFlag(uint32_t /*which*/) { return 0; }
  // Items 21 and 22.
  virtual void SetItem21(uint32_t /*value*/) {}
  virtual void SetItem22(uint32_t /*value*/) {}
  virtual uint32_t GetItem21() const = 0;
  virtual uint32_t GetItem22() const = 0;
  // Whether the unit answers; queues a poll when it does not.
  virtual bool IsConnectedOrPoll() = 0;
  virtual void ReadMeterBlock(MeterQueueBlock* /*block*/) {}
  // The base's provider operations the audio device reaches (Driver.h):
  // the buffer period's step (dispatch level) and one user more or less of
  // the unit's input stream (answers the count).
  virtual void RunPeriodStep(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual uint32_t ChangeInputUsers(bool add) = 0;

 protected:
  DriverServices() = default;
  virtual ~DriverServices() = default;
};
