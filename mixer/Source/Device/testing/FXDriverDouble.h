// The interface driver as an effects-mixer core device (CoreDeviceWinFWFX)
// meets it, for tests: the driver machine with the interface driver's real
// control device, a recording method switch playing the driver (the
// configuration word, rate, firmware text, phones, presets and the mixer
// message records of selectors 194/195), and a second transceiver playing
// the interface's end of the mixer-message link, whose parser logs every
// parameter message it receives ("f <wire address> <value>", ...).
//
// Shared by the core-device tests and the console bench: derive a fixture
// from it (or hold one), Start() it in SetUp after the machine root exists,
// make the Device and its CoreDeviceWinFWFX, then LinkUp(core) and
// Ticks(core, n) to run console ticks against the interface.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/MixerMessageRecord.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"

namespace core_test {

using mixer_msg_test::Bytes;

class FXDriverDouble {
 public:
  FXDriverDouble() = default;
  FXDriverDouble(const FXDriverDouble&) = delete;
  FXDriverDouble& operator=(const FXDriverDouble&) = delete;
  virtual ~FXDriverDouble() { Stop(); }

  // Loads the interface driver on the machine and installs the answers.
  void Start() {
    fMachine = std::make_unique<interface_test::DriverMachine>();
    if (!fMachine->Loaded()) return;
    auto& host = fMachine->Host();
    using Call = interface_testing::MethodCall;
    // Answers `value`, or fails with `error` when it is set.
    auto simple = [this](uint32_t selector, uint32_t* value, uint32_t* error, bool device) {
      fMachine->Host().SetHandler(selector, [=](const Call&, ParamBlockReader& reader) {
        StatusBlock* status = reader.Status();
        if (device) reader.U64();
        if (*error) status->code = *error;
        return *value;
      });
    };
    simple(186, &fConfigWord, &fNoError, true);
    simple(29, &fRate, &fNoError, false);
    simple(5, &fHasPhones, &fNoError, true);
    simple(79, &fPhones, &fNoError, true);
    simple(158, &fZero, &fResetError, true);
    host.SetHandler(80, [this](const Call&, ParamBlockReader& reader) {
      reader.Status();
      reader.U64();
      fPhonesSent.push_back(reader.U32());
      return 0u;
    });
    host.SetHandler(81, [this](const Call&, ParamBlockReader& reader) {
      StatusBlock* status = reader.Status();
      reader.U64();
      fPresetRecalled.push_back(reader.U32());
      if (fPresetError) status->code = fPresetError;
      return 0u;
    });
    host.SetHandler(19, [this](const Call&, ParamBlockReader& reader) {
      reader.Status();
      reader.U64();
      reader.U32();
      const BufferDescriptor buffer = reader.Buffer();
      ParamBlockReader::CheckCallerBuffer(buffer.address, buffer.capacity * 2, true, UserMode);
      auto* text = reinterpret_cast<char16_t*>(buffer.address);
      for (size_t i = 0; i < fFirmware.size() && i + 1 < buffer.capacity; ++i)
        text[i] = char16_t(fFirmware[i]);
      return 0u;
    });
    host.SetHandler(195, [this](const Call&, ParamBlockReader& reader) {
      StatusBlock* status = reader.Status();
      reader.U64();
      const uint64_t address = reader.U64();
      ParamBlockReader::CheckCallerBuffer(address, sizeof(MixerMessageRecord), false, UserMode);
      if (fSendError) {
        status->code = fSendError;
        return 0u;
      }
      const auto* record = reinterpret_cast<const MixerMessageRecord*>(address);
      const uint32_t length = std::min(record->fLength, MixerMessageRecord::kCapacity);
      fToInterface.emplace_back(record->fBytes, record->fBytes + length);
      return 0u;
    });
    host.SetHandler(194, [this](const Call&, ParamBlockReader& reader) {
      reader.Status();
      reader.U64();
      const uint64_t address = reader.U64();
      ParamBlockReader::CheckCallerBuffer(address, sizeof(MixerMessageRecord), true, UserMode);
      auto* record = reinterpret_cast<MixerMessageRecord*>(address);
      record->fLength = 0;
      if (!fToConsole.empty()) {
        const Bytes& packet = fToConsole.front();
        record->fLength = uint32_t(packet.size());
        std::memcpy(record->fBytes, packet.data(), packet.size());
        fToConsole.pop_front();
      }
      return 0u;
    });
  }

  // Ends the client session and unloads the driver; the core devices that
  // used it must be gone.
  void Stop() {
    if (!fMachine) return;
    zarnfw::DestroyApiSession();
    fMachine.reset();
  }

  bool Loaded() const { return fMachine && fMachine->Loaded(); }

  int CallsOf(uint32_t selector) {
    int n = 0;
    for (const auto& call : fMachine->Host().Calls()) n += call.selector == selector;
    return n;
  }

  std::unique_ptr<BufferedQuorlaParamTransceiver> NewInterface() {
    return std::make_unique<BufferedQuorlaParamTransceiver>(std::make_unique<QuorlaParamMsgParser>(&fInterfaceLog));
  }

  // Console ticks' exchanges, each followed by the interface's answer.
  void Ticks(CoreDeviceWinFWFX& core, int n) {
    for (int i = 0; i < n; ++i) {
      core.ExchangeMessages(0);
      while (!fToInterface.empty()) {
        mixer_msg_test::Receive(*fInterface, fToInterface.front());
        fToInterface.pop_front();
      }
      fToConsole.push_back(mixer_msg_test::Build(*fInterface));
    }
  }
  // Brings both ends of the link up; false when they did not get there.
  bool LinkUp(CoreDeviceWinFWFX& core) {
    Ticks(core, 8);
    const bool up = core.Transceiver().LinkState() == 2u && fInterface->LinkState() == 2u;
    fInterfaceLog.fLog.clear();
    return up;
  }

  std::unique_ptr<interface_test::DriverMachine> fMachine;
  uint32_t fConfigWord = 0;
  uint32_t fRate = 44100;
  uint32_t fHasPhones = 1;
  uint32_t fPhones = 0;
  uint32_t fZero = 0;
  uint32_t fNoError = 0;
  uint32_t fResetError = 0;
  uint32_t fPresetError = 0;
  uint32_t fSendError = 0;
  std::string fFirmware = "1.00";
  std::vector<uint32_t> fPhonesSent;
  std::vector<uint32_t> fPresetRecalled;
  mixer_msg_test::LogHandler fInterfaceLog;
  std::unique_ptr<BufferedQuorlaParamTransceiver> fInterface = NewInterface();
  std::deque<Bytes> fToInterface;
  std::deque<Bytes> fToConsole;
};

}  // namespace core_test
