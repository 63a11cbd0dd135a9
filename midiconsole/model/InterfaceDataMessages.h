// Messages of group 0x02: the interface-wide and per-cable data, their
// requests and the bulk dump. Byte 6 is the cable, port or box number
// where a class has one, else 0.
// The layouts (field positions and widths) are in the source file.
#pragma once

#include "midiconsole/model/MidiMsg.h"

class ChannelizeInputs : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x04;
  static constexpr size_t kLength = 24;
  ChannelizeInputs();
  ChannelizeInputs(const uint8_t* bytes, size_t length);
};

class ChannelizeOutputs : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x05;
  static constexpr size_t kLength = 24;
  ChannelizeOutputs();
  ChannelizeOutputs(const uint8_t* bytes, size_t length);
};

class ChannelMsgMuteByInputCable : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x06;
  static constexpr size_t kLength = 24;
  ChannelMsgMuteByInputCable();
  ChannelMsgMuteByInputCable(const uint8_t* bytes, size_t length);
};

class ChannelMsgMuteByOutputCable : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x07;
  static constexpr size_t kLength = 24;
  ChannelMsgMuteByOutputCable();
  ChannelMsgMuteByOutputCable(const uint8_t* bytes, size_t length);
};

class SystemMsgMuteByInputCable : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x08;
  static constexpr size_t kLength = 9;
  SystemMsgMuteByInputCable();
  SystemMsgMuteByInputCable(const uint8_t* bytes, size_t length);
};

class SystemMsgMuteByOutputCable : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x09;
  static constexpr size_t kLength = 9;
  SystemMsgMuteByOutputCable();
  SystemMsgMuteByOutputCable(const uint8_t* bytes, size_t length);
};

class InputCableMergeAssign : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0A;
  static constexpr size_t kLength = 11;
  InputCableMergeAssign();
  InputCableMergeAssign(const uint8_t* bytes, size_t length);
};

class RS422Routing : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0B;
  static constexpr size_t kLength = 11;
  RS422Routing();
  RS422Routing(const uint8_t* bytes, size_t length);
};

class GlobalParameters : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0C;
  static constexpr size_t kLength = 18;
  GlobalParameters();
  GlobalParameters(const uint8_t* bytes, size_t length);
};

class SMPTEMsg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0D;
  static constexpr size_t kLength = 22;
  SMPTEMsg();
  SMPTEMsg(const uint8_t* bytes, size_t length);
};

class FullHwReset : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0E;
  static constexpr size_t kLength = 8;
  FullHwReset();
  FullHwReset(const uint8_t* bytes, size_t length);
};

class SyncMsg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x0F;
  static constexpr size_t kLength = 58;
  SyncMsg();
  SyncMsg(const uint8_t* bytes, size_t length);
};

class RemoteControlPanic : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x10;
  static constexpr size_t kLength = 10;
  RemoteControlPanic();
  RemoteControlPanic(const uint8_t* bytes, size_t length);
};

class RequestRS422Routing : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x1B;
  static constexpr size_t kLength = 8;
  RequestRS422Routing();
  RequestRS422Routing(const uint8_t* bytes, size_t length);
};

class RequestGlobalParameters : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x1C;
  static constexpr size_t kLength = 8;
  RequestGlobalParameters();
  RequestGlobalParameters(const uint8_t* bytes, size_t length);
};

class RequestSMPTEMsg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x1D;
  static constexpr size_t kLength = 8;
  RequestSMPTEMsg();
  RequestSMPTEMsg(const uint8_t* bytes, size_t length);
};

class RequestSync : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x1F;
  static constexpr size_t kLength = 9;
  RequestSync();
  RequestSync(const uint8_t* bytes, size_t length);
};

class BulkDump : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x20;
  static constexpr size_t kLength = 585;
  BulkDump();
  BulkDump(const uint8_t* bytes, size_t length);
};

class RequestBulkDump : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x30;
  static constexpr size_t kLength = 8;
  RequestBulkDump();
  RequestBulkDump(const uint8_t* bytes, size_t length);
};

class SyncStatus : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x50;
  static constexpr size_t kLength = 21;
  SyncStatus();
  SyncStatus(const uint8_t* bytes, size_t length);
};
