#include "drivers/video/fwvideo/RS422FWNode.h"

#include <cstring>

namespace {

constexpr ULONG kProp = FourCC("PROP");
constexpr ULONG kNotifyHigh = 36;
constexpr ULONG kNotifyLow = 40;
constexpr ULONG kPacketBytes = 1024;
constexpr UCHAR kHeader[7] = {'Z', 'A', 'R', 'N', '4', '2', '2'};

}  // namespace

RS422FWNode::RS422FWNode(const FWVideoNodeContext& context, ULONG deviceType)
    : FireWireNode(context, deviceType), fRange(this, OnNotify, this) {}

bool RS422FWNode::Init() {
  if (!FireWireNode::Init()) return false;
  Rearm();
  return true;
}

void RS422FWNode::Rearm() {
  ULONG high = 0, low = 0;
  if (!fRange.Allocate(kPacketBytes) || !fRange.Address(&high, &low)) return;
  WriteAddress(kNotifyHigh, kNotifyLow, high, low);
}

void RS422FWNode::OnPowerUp() {
  RefreshGenerationCount();
  Rearm();
}

void RS422FWNode::OnBusReset() {
  RefreshGenerationCount();
  Rearm();
}

ULONG RS422FWNode::GetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key) {
  if (key == kPortEnabled) return static_cast<ULONG>(__atomic_load_n(&fEnabled, __ATOMIC_SEQ_CST));
  return FireWireNode::GetProperty(status, clientId, key);
}

ULONG RS422FWNode::SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) {
  if (key != kPortEnabled) return FireWireNode::SetProperty(status, clientId, key, value);
  InterlockedExchange(&fEnabled, static_cast<LONG>(value));
  fQueue.Clear();
  if (Events()) Events()->PostToAll(kProp, Handle(), kPortEnabled, value, 0);
  return value;
}

ULONG RS422FWNode::ReadBlock(FWVideoApiStatus*, UCHAR* buffer, ULONG length) {
  if (!__atomic_load_n(&fEnabled, __ATOMIC_SEQ_CST) || !buffer) return 0;
  return fQueue.Pop(buffer, length);
}

void RS422FWNode::OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data) {
  auto* self = static_cast<RS422FWNode*>(owner);
  if (offset != 0 || length == 0 || !__atomic_load_n(&self->fEnabled, __ATOMIC_SEQ_CST)) return;
  self->OnPacket(data, length);
}

void RS422FWNode::OnPacket(const UCHAR* packet, ULONG length) {
  if (fQueue.Count() >= kQueueLimit) fQueue.Clear();
  // Bytes 0-7 are the packet's header; shorter packets carry nothing.
  if (length < 8) return;
  const ULONG payload = packet[2];
  if (payload == 0) return;
  UCHAR record[12 + 256];
  std::memcpy(record, kHeader, sizeof kHeader);
  if (packet[3] == 2) {
    record[7] = 0x02;
    const ULONG cycle = ReadBusCycleTime();
    for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<UCHAR>(cycle >> (8 * i));
    UCHAR code[7] = {0x74, 0x04, packet[7], packet[6], packet[5], packet[4], 0};
    ULONG sum = 0;
    for (int i = 0; i < 6; ++i) sum += code[i];
    code[6] = static_cast<UCHAR>(sum);
    std::memcpy(record + 12, code, sizeof code);
    fQueue.Push(record, 12 + sizeof code);
  } else if (packet[3] == 3) {
    record[7] = 0x03;
    record[8] = packet[7];
    record[9] = packet[6];
    record[10] = packet[5];
    record[11] = packet[4];
    // The payload is taken as far as the packet holds it.
    const ULONG n = payload <= length - 8 ? payload : length - 8;
    std::memcpy(record + 12, packet + 8, n);
    fQueue.Push(record, 12 + n);
  }
}
