// The protocol engine of one multiport interface (models 3, 5 and 6): it
// identifies the interface, reads the whole current setup with its start-up
// request sequence, stores every reply in the data image and tells the
// models through the listener interfaces below. It also walks the eight
// base setups for the setup file, resets the interface to factory data and
// reads and writes its unique ID. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "midiconsole/model/BoxIdentityMessages.h"
#include "midiconsole/model/MidiDataAV.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"
#include "platform/win32/clock.h"

class CStream;

class MIDIMediatorAV : public EZProvider, public MidiDataAV, public WithReferenceCount {
 public:
  class ActiveBaseSetupListener : public virtual EZDependent {
   public:
    virtual void ActiveBaseSetupChanged() = 0;
  };
  class BaseSetupModifierNameListener : public virtual EZDependent {
   public:
    virtual void BaseSetupModifierNameReceived(BaseSetupOrModifierName* name) = 0;
  };
  class BulkDumpListener : public virtual EZDependent {
   public:
    virtual void BulkDumpReceived(BulkDump* dump) = 0;
  };
  class ChannelRoutingListener : public virtual EZDependent {
   public:
    virtual void ChannelRoutingReceived() = 0;
  };
  class DataIsCurrentListener : public virtual EZDependent {
   public:
    virtual void DataIsCurrent(INTERFACE_MSGS message) = 0;
  };
  class GlobalParametersListener : public virtual EZDependent {
   public:
    virtual void GlobalParametersReceived() = 0;
  };
  class KnobMsgListener : public virtual EZDependent {
   public:
    virtual void KnobMsgReceived(const uint8_t* bytes, unsigned long length) = 0;
  };
  class MemoryRemainingListener : public virtual EZDependent {
   public:
    virtual void MemoryRemainingReceived() = 0;
  };
  class PanicListener : public virtual EZDependent {
   public:
    virtual void RemoteControlPanicReceived(RemoteControlPanic* panic) = 0;
  };
  class PatchListener : public virtual EZDependent {
   public:
    virtual void PatchReceived() = 0;
    virtual void PatchReserved() {}
  };
  class PedalCurveTableListener : public virtual EZDependent {
   public:
    virtual void PedalCurveTableReceived(PedalCurveTableMsg* table) = 0;
  };
  class PedalMsgListener : public virtual EZDependent {
   public:
    virtual void PedalMsgReceived(const uint8_t* bytes, unsigned long length) = 0;
  };
  class PedalType2Listener : public virtual EZDependent {
   public:
    virtual void PedalType2Received() = 0;
  };
  class PresetTriggerListener : public virtual EZDependent {
   public:
    virtual void PresetTriggerReceived(PresetTrigger* trigger) = 0;
  };
  class SmpteMsgListener : public virtual EZDependent {
   public:
    virtual void SmpteMsgReceived() = 0;
    virtual void MtcTimeReceived(SYNCCOUNT time) = 0;
  };
  class SyncMsgListener : public virtual EZDependent {
   public:
    virtual void SyncMsgReceived() = 0;
  };
  class SyncStatusListener : public virtual EZDependent {
   public:
    virtual void SyncStatusReceived() = 0;
  };
  class UnknownMsgListener : public virtual EZDependent {
   public:
    virtual void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) = 0;
  };

  // How long a start-up or save-walk step waits for its reply on the
  // machine clock before the pass ends with code 11.
  static constexpr platform::Ticks kReplyTimeout = 2 * platform::kTicksPerSecond;

  explicit MIDIMediatorAV(const InterfaceLocation& location);
  ~MIDIMediatorAV() override;

  // Marks everything valid, sends the identity request and starts the
  // start-up sequence over.
  void RefreshData();
  void ReceiveSysEx(const uint8_t* bytes, size_t length) override;
  void OnMtcTime() override;
  void OnTimer() override;

  void BeginSaveWalk();
  // The setup file: all eight setups of the data image after a save walk,
  // and the replay of a file to the interface (BrennafordError 7 for a file
  // that is not a setup file or holds anything but setup data, 8 for an
  // old version; another model's file shows a warning and sends nothing).
  void SaveConfiguration(CStream& stream);
  void LoadConfiguration(CStream& stream);
  // The messages of one setup block in file order (setup n of the data
  // image), as the file holds them.
  std::vector<midimsg::Bytes> SetupBlock(uint8_t n);
  void FullReset();
  virtual void GetUniqueID(uint8_t out[midimsg::kUniqueIDLength]) const;
  virtual void SetUniqueID(const uint8_t id[midimsg::kUniqueIDLength]);
  void SendMmc(const uint8_t* command, size_t count);
  void SettleGlobalParameters();
  // Sends a message's wire bytes and clears its modified flag.
  void SendMsg(MidiMsg& message);

  uint32_t StartupState() const { return fStartupState; }
  bool IsNetworked() const { return fNetworked != 0; }
  bool IsSaveWalking() const { return fSaveWalk != 0; }
  bool HasUniqueID() const { return fUniqueIDKnown; }
  uint8_t BoxNumber() const { return fBoxNumber; }
  const uint8_t* DeviceVersion() const { return fDeviceVersion; }
  const uint8_t* NetworkedVersion() const { return fNetworkedVersion; }

  // Runs the application's message loop for a while (the waits of the
  // start-up and of the factory reset); replaceable for programs without
  // an application object.
  using MessageLoop = std::function<void(unsigned milliseconds)>;
  static void SetMessageLoop(MessageLoop loop);
  // The synchroniser's engine pauses through the same loop.
  static void RunMessageLoop(unsigned milliseconds);

  // Prints each byte as "%02x " and then a line end.
  static void HexDump(const uint8_t* bytes, size_t length);

 private:
  void Dispatch(const uint8_t* bytes, size_t length);
  void HandleGroup2(const uint8_t* bytes, size_t length);
  void HandleGroup7(const uint8_t* bytes, size_t length);
  void HandleGroup20(const uint8_t* bytes, size_t length);
  void AdvanceStartup(uint8_t event);
  void OnStartupComplete();
  void TellDataIsCurrent(INTERFACE_MSGS message);
  void SendBytes(const midimsg::Bytes& bytes) { SendSysEx(bytes.data(), bytes.size()); }
  void SendActivateBaseSetup(uint8_t setup);
  void SendRequestBulkDump(uint8_t box);
  void SendRequestRS422Routing(uint8_t port);
  // The step now waits for its reply (or, with 0, for nothing).
  void AwaitReply();

  uint8_t fNetworked = 0;
  uint8_t fSaveWalk = 0;
  uint8_t fRememberedSetup = 0;
  uint8_t fDeviceVersion[4] = {};
  uint8_t fNetworkedVersion[4] = {};
  uint8_t fBoxNumber = 0;
  uint8_t fUniqueID[midimsg::kUniqueIDLength] = {};
  bool fUniqueIDKnown = false;
  uint32_t fStartupState = 0;
  platform::Ticks fReplyDeadline = platform::kNever;
};
