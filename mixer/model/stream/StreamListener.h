// Live audio of the attached interface for the analysis tools. The
// listener hosts the interface's stream driver: it loads the driver by
// name, creates buffers for its inputs and, in the driver's buffer
// callback, copies the two chosen inputs (the left and the right analysis
// source) into lock-free rings. A 60 Hz timer on the UI thread empties the
// rings as floats into the audio processor. The choice of the sources is
// the Device's kScopeLHostInID and kScopeRHostInID, so it is undoable,
// stored and remote-controllable; the driver's channel names are published
// as the host-input name texts.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/RemoveLock.h"
#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/model/values/UIControl.h"

class Device;
class Value;

class StreamListener : public Orvanta::Timer, public UIControl {
 public:
  // One selectable input channel. The channel number is the input's index
  // in the driver's buffers.
  struct ChannelInfo {
    int32_t fGroup[2] = {0, 0};
    int32_t fChannel[2] = {0, 0};
    UString fName;
    int32_t fUnusable = 0;
    bool SameChannel(const ChannelInfo& other) const;
  };

  class AudioProcessor {
   public:
    virtual ~AudioProcessor() = default;
    virtual void Process(float* left, float* right, bool leftValid, bool rightValid, int channels, int offset,
                         int frames) = 0;
  };

  class Selector {
   public:
    virtual ~Selector() = default;
    virtual void Unused() {}
    virtual void ChannelListChanged(const std::vector<ChannelInfo>& channels) = 0;
  };

  static constexpr int kRingSize = 32768;
  static constexpr int kMaxChannels = 96;
  static constexpr int kDispatchSlots = 4;
  static constexpr int kMinimumDelivery = 16;

  explicit StreamListener(Device* device);
  ~StreamListener() override;

  void ScanDrivers();
  // True when the stream runs.
  bool Open(const DeviceInfo& driver);
  // Always false.
  bool Close();

  bool SetLeftSource(const ChannelInfo& info, bool store);
  bool SetRightSource(const ChannelInfo& info, bool store);
  bool SetLeftSourceByName(const UString& name);
  bool SetRightSourceByName(const UString& name);
  void StoreSourceIndex(const ChannelInfo& source, bool left);
  void RestoreSources();
  void AttachSelectorValues();
  void PublishChannelNames();

  void SetAudioProcessor(AudioProcessor* processor) { fProcessor = processor; }
  void SetSelector(Selector* selector) { fSelector = selector; }

  void TimerFired() override;
  void TextChanged(Value*, const UString&) override {}
  void PositionChanged(Value* value, float position) override;
  bool IsActive() override { return true; }

  const std::vector<DeviceInfo>& DriverList() const { return fDrivers; }
  const DeviceInfo& CurrentDriver() const { return fCurrentDriver; }
  const std::vector<ChannelInfo>& ChannelList() const { return fChannels; }
  const ChannelInfo& LeftSource() const { return fLeft; }
  const ChannelInfo& RightSource() const { return fRight; }
  // 0 closed, 1 driver loaded, 2 initialised, 3 buffers created, 4 running.
  int State() const;
  // The buffer size in use (after Open's choice).
  long BufferSize() const;
  double SampleRate() const;
  // Dispatch slots taken in the process right now.
  static int BusySlots();

  class Data;

 private:
  void BuildChannelList();

  Device* fDevice;
  Value* fLeftSelector = nullptr;
  Value* fRightSelector = nullptr;
  AudioProcessor* fProcessor = nullptr;
  Selector* fSelector = nullptr;
  std::vector<float> fLeftFloats;
  std::vector<float> fRightFloats;
  std::vector<DeviceInfo> fDrivers;
  DeviceInfo fCurrentDriver;
  std::vector<ChannelInfo> fChannels;
  ChannelInfo fLeft;
  ChannelInfo fRight;
  Orvanta::RemoveLock fRemoveLock;
  Orvanta::Mutex fMutex;
  Data* fData;
};
