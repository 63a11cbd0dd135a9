// A core device on the real interface driver, for tests: the control device,
// selector switch and driver host are loaded, a test unit of the device
// type is added behind them, and a model and a core device of the given
// class are built for it. CoreDeviceOnDriver is the effects-mixer core
// device on a Tavrikmk3 unit, with a second transceiver playing the
// interface's end of the mixer-message link; the older interfaces' core
// devices take their own type (UseDeviceType before the start). The switch
// notes every operation that reaches the driver. A test fixture derives
// from it beside its gtest base, calls Start in SetUp and Stop in TearDown
// (after whatever it built on the core device is gone).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/testing/RecordingSelectorSwitch.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/models/CreateDeviceLegacy.h"

namespace coredevice_testing {

// `Core` the core-device class, `Model` the model class the device type's
// factory answers, `kDefaultType` the unit's type unless UseDeviceType says
// otherwise.
template <class Core, class Model, int32_t kDefaultType>
class CoreDeviceOnDriverOf {
 public:
  static constexpr uint64_t kUnique = 0x12;
  static constexpr uint64_t kDeviceID = kUnique + 0x100;
  static constexpr int32_t kDeviceType = kDefaultType;

  CoreDeviceOnDriverOf() = default;
  CoreDeviceOnDriverOf(const CoreDeviceOnDriverOf&) = delete;
  CoreDeviceOnDriverOf& operator=(const CoreDeviceOnDriverOf&) = delete;
  virtual ~CoreDeviceOnDriverOf() { StopCoreDevice(); }

  // The type of the unit the next start adds.
  void UseDeviceType(int32_t type) { fDeviceType = type; }
  int32_t DeviceType() const { return fDeviceType; }

  // Loads the driver, adds the unit and builds the model (named `name` when
  // one is given) and the core device, owned by `owner` (a client that does
  // nothing when null). False when the driver does not load or the unit or
  // the model is missing.
  bool StartCoreDevice(const char16_t* uniqueID, DeviceControllerClient* owner = nullptr,
                       const char16_t* name = nullptr) {
    Orvanta::Preference::ForgetTree();
    DriverHoster::SetAudioDeviceCreator(interface_testing::TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    if (!fMachine->Loaded()) return false;
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    host->AddDevice(reinterpret_cast<Driver*>(&fModelToken), kUnique, uint32_t(fDeviceType));
    fUnit = static_cast<interface_testing::TestAudioUnit*>(host->FindDevice(kDeviceID));
    if (fUnit == nullptr) return false;
    fInfo = DeviceInfo();
    fInfo.fDeviceType = fDeviceType;
    fInfo.fDeviceID = kDeviceID;
    fInfo.fUniqueID = UString(uniqueID);
    if (name) fInfo.fName = UString(name);
    fOwner = owner ? owner : &fNoController;
    if constexpr (std::is_same_v<Model, DeviceFX>)
      fDevice = CreateDeviceFX(fInfo);
    else
      fDevice = CreateDeviceLegacy(fInfo);
    if (fDevice == nullptr) return false;
    fCore = std::make_unique<Core>(fOwner, fDevice.get(), fInfo);
    return true;
  }

  // Destroys the core device and builds a new one for the same model and
  // unit, as a rescan of the device list does.
  void RebuildCoreDevice() {
    fCore.reset();
    fCore = std::make_unique<Core>(fOwner, fDevice.get(), fInfo);
  }

  // Tears down in the reverse order; safe to call twice.
  void StopCoreDevice() {
    if (!fMachine) return;
    fCore.reset();
    fDevice.reset();
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    fUnit = nullptr;
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  // One console tick each, then the interface answers with one packet of
  // its own.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      fCore->ExchangeMessages(0);
      for (const auto& packet : fUnit->mixerMessagesSent) mixer_msg_test::Receive(*fInterface, packet);
      fUnit->mixerMessagesSent.clear();
      fUnit->QueueMixerMessage(mixer_msg_test::Build(*fInterface));
    }
  }

  // Frames [first, first + count) of a half-scale 1 kHz sine at 48 kHz as
  // the unit's analysis bytes: 24-bit big-endian on the left, the right
  // channel silent.
  void QueueAnalysisSine(uint32_t first, uint32_t count) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<uint8_t> left, right(count * 3, 0);
    for (uint32_t i = first; i < first + count; ++i) {
      const int32_t s = static_cast<int32_t>(std::lround(0.5 * std::sin(2 * kPi * 1000.0 * i / 48000.0) * 8388608.0));
      left.push_back(uint8_t(s >> 16));
      left.push_back(uint8_t(s >> 8));
      left.push_back(uint8_t(s));
    }
    fUnit->QueueMeterBytes(0, left);
    fUnit->QueueMeterBytes(1, right);
  }

  // One meter frame as the interface sends it at the base rate, with the
  // pre-fader levels of the first `count` inputs: the eight marker bytes,
  // the level block of little-endian floats, the filler. False when one of
  // those inputs is not metered by the layout.
  bool QueueMeterFrame(const float* preLevels, int count) {
    const MeterLayout& l = fCore->MeterLayoutRecord();
    std::vector<float> block(l.BlockFloats(), 0.0f);
    for (int c = 0; c < count; ++c) {
      const int8_t pair = l.fInputPairMap[c / 2];
      if (pair < 0) return false;
      block[l.fClipCount + 2 * pair + c % 2] = preLevels[c];
    }
    std::vector<uint8_t> bytes(8, 0xFF);
    for (float f : block) {
      uint32_t word;
      std::memcpy(&word, &f, sizeof word);
      for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(word >> (8 * b)));
    }
    bytes.insert(bytes.end(), l.fSkipCount, 0x5A);
    fUnit->QueueStreamBytes(bytes);
    return true;
  }

 protected:
  class NoController : public DeviceControllerClient {
   public:
    void RefreshFromDevice() override {}
  };

  RecordingSelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  interface_testing::TestAudioUnit* fUnit = nullptr;
  NoController fNoController;
  std::unique_ptr<Model> fDevice;
  std::unique_ptr<Core> fCore;
  DeviceInfo fInfo;
  DeviceControllerClient* fOwner = nullptr;
  mixer_msg_test::LogHandler fInterfaceLog;
  std::unique_ptr<BufferedQuorlaParamTransceiver> fInterface =
      std::make_unique<BufferedQuorlaParamTransceiver>(std::make_unique<QuorlaParamMsgParser>(&fInterfaceLog));

 private:
  int32_t fDeviceType = kDefaultType;
  char fModelToken = 0;
};

using CoreDeviceOnDriver = CoreDeviceOnDriverOf<CoreDeviceWinFWFX, DeviceFX, 12>;

}  // namespace coredevice_testing
