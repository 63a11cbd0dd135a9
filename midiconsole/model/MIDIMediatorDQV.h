// The protocol engine of one synchroniser ("Digital Chronvale", model 7):
// it identifies the box, learns its box number, subscribes to the
// properties the console shows, keeps every reported property in its store,
// writes changed properties back, passes MMC time-code replies and MTC
// positions on, and saves and loads the synchroniser configuration file.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midiconsole/model/GSProperty.h"
#include "midiconsole/model/MidiDataDQV.h"
#include "midiconsole/model/MidiPort.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"

class CStream;

class MIDIMediatorDQV : public EZProvider, public MidiDataDQV, public MidiPort, public WithReferenceCount {
 public:
  class DataIsCurrentListener : public virtual EZDependent {
   public:
    virtual void DataIsCurrent(INTERFACE_MSGS message) = 0;
  };
  class GSPropertyListener : public virtual EZDependent {
   public:
    virtual void GSPropertyReceived(GSProperty* property) = 0;
  };
  class MTCListener : public virtual EZDependent {
   public:
    virtual void MtcTimeReceived(SYNCCOUNT time) = 0;
  };
  class UnknownMsgListener : public virtual EZDependent {
   public:
    virtual void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) = 0;
  };

  // Bytes 8 of the box's group-0x20 answers.
  static constexpr uint8_t kGSIDCode = 0x50;
  static constexpr uint8_t kResetCode = 0x53;
  // Pauses of a file load: after every record, and before the re-read.
  static constexpr unsigned kRecordPauseMs = 15;
  static constexpr unsigned kLoadEndPauseMs = 250;

  explicit MIDIMediatorDQV(const InterfaceLocation& location);
  ~MIDIMediatorDQV() override;

  // Sends the identity request: the box is read again from the start.
  void RefreshData();
  void ReceiveSysEx(const uint8_t* bytes, size_t length) override;
  void OnMtcTime() override;

  // The property write of a stored property; a packed key is not sent, and
  // a property too long for one write is refused with a diagnostic line.
  void SendProperty(const GSProperty& property);
  // F0 7F d 06, the bytes, F7 to the box's MMC device ID.
  void SendMmc(const uint8_t* bytes, size_t count);
  void SendMmc(std::initializer_list<uint8_t> bytes) { SendMmc(bytes.begin(), bytes.size()); }
  // F0 00 00 33 20 g, the bytes, F7.
  void SendToBox(std::initializer_list<uint8_t> bytes);
  // F0 00 00 33 20 g 01 21 40 F7: the box reports every property.
  void SendReportRequest();
  void SendIdentityRequest();

  // The synchroniser configuration file (BrennafordError 7 for a file that
  // is not one, 8 for an old version; another model's file shows a warning
  // and sends nothing).
  void SaveConfiguration(CStream& stream);
  void LoadConfiguration(CStream& stream);

 private:
  void Dispatch(const uint8_t* bytes, size_t length);
  void HandlePropertyMessage(const uint8_t* bytes, size_t length);
  void SendSubscriptionBurst();
  void TellDataIsCurrent(INTERFACE_MSGS message);
  void Send(const std::vector<uint8_t>& bytes) { SendSysEx(bytes.data(), bytes.size()); }
};
