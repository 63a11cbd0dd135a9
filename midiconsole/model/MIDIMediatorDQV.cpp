#include "midiconsole/model/MIDIMediatorDQV.h"

#include <cstdio>
#include <vector>

#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/BoxIdentityMessages.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/ProviderMessenger.h"

namespace {

constexpr uint8_t kGroupProperties = 0x20;
constexpr uint8_t kTypeProperty = 0x00;
constexpr uint8_t kTypeMachineProperty = 0x03;
constexpr uint8_t kTypeEnd = 0x40;
// The identity reply's bytes 3 to 11 (byte 2 is the box's device byte).
constexpr uint8_t kIdentityBytes[] = {0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x00, 0x01, 0x00};
constexpr size_t kTimeCodeReplyLength = 11;

// The keys the console shows, in the order they are subscribed.
const std::vector<uint8_t> kSubscribed[] = {
    {0x01, 0x00, 0x20}, {0x01, 0x32}, {0x01, 0x10, 0x00}, {0x03, 0x00}, {0x03, 0x00, 0x00}, {0x01, 0x11},
};

bool IsIdentityReply(const uint8_t* b, size_t n) {
  if (n != midimsg::kIdentityReplyLength || b[0] != 0xF0 || b[1] != 0x7E) return false;
  for (size_t k = 0; k < sizeof kIdentityBytes; ++k)
    if (b[3 + k] != kIdentityBytes[k]) return false;
  return true;
}

}  // namespace

MIDIMediatorDQV::MIDIMediatorDQV(const InterfaceLocation& location) : MidiPort(location) {}

MIDIMediatorDQV::~MIDIMediatorDQV() {
  std::printf("~MIDIMediatorDQV\n");
  // Closed while the engine is whole: no reply reaches a half-gone object.
  if (IsOpen()) Close();
}

void MIDIMediatorDQV::TellDataIsCurrent(INTERFACE_MSGS message) {
  Message1<DataIsCurrentListener, INTERFACE_MSGS, INTERFACE_MSGS> messenger(&DataIsCurrentListener::DataIsCurrent,
                                                                            message);
  NotifyDependents(messenger);
}

void MIDIMediatorDQV::SendIdentityRequest() { Send(midimsg::IdentityRequest()); }

void MIDIMediatorDQV::RefreshData() { SendIdentityRequest(); }

void MIDIMediatorDQV::SendMmc(const uint8_t* bytes, size_t count) {
  Send(midimsg::MmcCommand(fMMCDeviceID, bytes, count));
}

void MIDIMediatorDQV::SendToBox(std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> message{0xF0, 0x00, 0x00, 0x33, kGroupProperties, fBoxNumber};
  message.insert(message.end(), bytes.begin(), bytes.end());
  message.push_back(0xF7);
  Send(message);
}

void MIDIMediatorDQV::SendReportRequest() { SendToBox({0x01, 0x21, 0x40}); }

void MIDIMediatorDQV::SendProperty(const GSProperty& property) {
  if (gsproperty::IsPackedKey(property.key)) return;
  const std::vector<uint8_t> write = gsproperty::PropertyWrite(fBoxNumber, property);
  if (write.empty()) {
    // One write holds 256 bytes, and SysEx data only 7-bit bytes: a longer
    // or 8-bit write would run into the next message on the wire.
    std::printf("Property not sent: %zu key and %zu value bytes do not make one property write\n",
                property.key.size(), property.value.size());
    return;
  }
  Send(write);
}

void MIDIMediatorDQV::SendSubscriptionBurst() {
  const uint8_t readTimeCode[] = {0x42, 0x01, 0x01};
  Send(midimsg::MmcCommand(0x7F, readTimeCode, sizeof readTimeCode));
  for (const auto& key : kSubscribed) {
    std::vector<uint8_t> message{0xF0, 0x00, 0x00, 0x33, kGroupProperties, fBoxNumber, 0x01, 0x01};
    message.insert(message.end(), key.begin(), key.end());
    message.insert(message.end(), {gsproperty::kSubscriptionByte, gsproperty::kTerminator, 0x01, 0x01, 0xF7});
    Send(message);
  }
  SendReportRequest();
}

void MIDIMediatorDQV::OnMtcTime() {
  Message1<MTCListener, SYNCCOUNT, SYNCCOUNT> messenger(&MTCListener::MtcTimeReceived, GetLastMtcTime());
  NotifyDependents(messenger);
}

void MIDIMediatorDQV::ReceiveSysEx(const uint8_t* bytes, size_t length) {
  MIDIMediatorAV::HexDump(bytes, length);
  try {
    Dispatch(bytes, length);
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BRENNAFORD_ERROR(11).Show();
  }
  TellDataIsCurrent(kInterfaceActivity);
}

void MIDIMediatorDQV::Dispatch(const uint8_t* b, size_t n) {
  if (n > 5 && b[n - 1] != 0xF7) {
    std::printf("failed zarnSysExTest, msg[msgSize-1] = 0x%x, should be 0xf7", b[n - 1]);
  } else if (midimsg::IsMakerMessage(b, n) && midimsg::IsSevenBitSysEx(b, n)) {
    // Only the property group is the synchroniser's.
    if (b[4] == kGroupProperties) HandlePropertyMessage(b, n);
    return;
  }
  if (IsIdentityReply(b, n)) {
    fMMCDeviceID = b[2];
    fFirmwareVersion = static_cast<uint32_t>(b[12] >> 4) << 8 | static_cast<uint32_t>(b[12] & 0x0F) << 16 |
                       static_cast<uint32_t>(b[13]) << 24;
    std::printf("Device version detected %d.\n", static_cast<int>(fFirmwareVersion));
    const uint8_t readOffset[] = {0x42, 0x01, 0x03};
    SendMmc(readOffset, sizeof readOffset);
    Send(midimsg::RequestGSID());
    return;
  }
  if (n == kTimeCodeReplyLength && b[0] == 0xF0 && b[1] == 0x7F && b[2] == fMMCDeviceID && b[3] == 0x07 &&
      b[4] == 0x01) {
    SYNCCOUNT time;
    time.frames = b[8] & 0x1F;
    time.seconds = b[7] & 0x3F;
    time.minutes = b[6] & 0x3F;
    time.hours = b[5] & 0x1F;
    SetLastMtcTime(time);
    Message1<MTCListener, SYNCCOUNT, SYNCCOUNT> messenger(&MTCListener::MtcTimeReceived, time);
    NotifyDependents(messenger);
    return;
  }
  if (n == 1 && b[0] == 0xF7) {
    std::printf("Detected DQV startup error, refreshing data\n");
    SendIdentityRequest();
    return;
  }
  Message2<UnknownMsgListener, const uint8_t*, const uint8_t*, unsigned long, unsigned long> messenger(
      &UnknownMsgListener::UnknownMsgReceived, b, static_cast<unsigned long>(n));
  NotifyDependents(messenger);
}

void MIDIMediatorDQV::HandlePropertyMessage(const uint8_t* b, size_t n) {
  if (n > 8 && b[8] == kGSIDCode) {
    if (n > 10) fBoxNumber = b[10];
    std::printf("Got GSID %x\n", fBoxNumber);
  }
  if (n > 8 && (b[8] == kGSIDCode || b[8] == kResetCode)) {
    SendSubscriptionBurst();
    return;
  }
  if (n <= 7 || b[5] != fBoxNumber || b[6] != 0x01) return;
  // The records end before the closing F7.
  const size_t end = n - 1;
  size_t at = 7;
  while (at + 1 < n) {
    const uint8_t type = b[at++];
    if (type == kTypeProperty || type == kTypeMachineProperty) {
      GSProperty parsed;
      if (!gsproperty::ParseRecord(b, end, &at, &parsed)) {
        std::printf("Property record runs past the message end\n");
        return;
      }
      if (gsproperty::IsSubscriptionKey(parsed.key)) continue;
      GSProperty& stored = FindOrAddProperty(parsed.key);
      stored = std::move(parsed);
      Message1<GSPropertyListener, GSProperty*, GSProperty*> messenger(&GSPropertyListener::GSPropertyReceived,
                                                                       &stored);
      NotifyDependents(messenger);
    } else if (type == kTypeEnd) {
      TellDataIsCurrent(kInterfaceDataCurrent);
    } else {
      std::printf("no support for msg type %d\n", type);
      return;
    }
  }
}
