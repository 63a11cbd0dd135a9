#include "drivers/video/fwvideo/Quiven3IsocFWNode.h"

#include <cstring>

namespace {

constexpr ULONG kQwrt = FourCC("QWRT");
constexpr ULONG kCpbk = FourCC("cpbk");
constexpr ULONG kWkar = FourCC("wkar");
constexpr ULONG kNotifyHigh = 4;
constexpr ULONG kNotifyLow = 8;
constexpr ULONG kDisarmed = 0xFFFFFFFF;

}  // namespace

Quiven3IsocFWNode::Quiven3IsocFWNode(const FWVideoNodeContext& context, ULONG deviceType)
    : FireWireNode(context, deviceType), fRange(this, OnNotify, this) {}

bool Quiven3IsocFWNode::Init() {
  if (!FireWireNode::Init()) return false;
  // The range is allocated once; the stream's setup tells the unit.
  if (!fRange.Allocate(4)) return false;
  fStream = new (std::nothrow) NodeStream(this);
  return fStream && fStream->Init();
}

Quiven3IsocFWNode::~Quiven3IsocFWNode() {
  delete fStream;
  fRange.Free();
}

void Quiven3IsocFWNode::OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data) {
  auto* self = static_cast<Quiven3IsocFWNode*>(owner);
  if (offset != 0 || length != 4 || !self->Events()) return;
  ULONG value;
  std::memcpy(&value, data, 4);
  self->Events()->PostToAll(kQwrt, self->Handle(), kNotifyLow, __builtin_bswap32(value), 0);
}

IsocStream* Quiven3IsocFWNode::OpenIsoc(FWVideoApiStatus* status, ULONG clientId, ULONG) {
  if (fOwner != 0) {
    FWVideoSetError(status, kFWVideoErrorIsocTaken, "Quiven3IsocFWNode", __LINE__);
    return nullptr;
  }
  fOwner = clientId;
  return fStream;
}

void Quiven3IsocFWNode::CloseIsoc(FWVideoApiStatus*, ULONG clientId) {
  if (clientId != fOwner || fOwner == 0) return;
  if (fStream) fStream->Teardown();
  fOwner = 0;
}

ULONG Quiven3IsocFWNode::SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) {
  if (key != kCpbk && key != kWkar) return FireWireNode::SetProperty(status, clientId, key, value);
  if (clientId == fOwner && fOwner != 0 && fStream) {
    if (key == kCpbk) fStream->SetContinuousPlayback(value != 0);
    else fStream->SetWorkaround(value != 0);
  }
  return 0;
}

bool Quiven3IsocFWNode::NodeStream::Setup(bool receive, ULONG bytesPerPacket, ULONG bufferSize, ULONG bufferCount) {
  if (!IsocStream::Setup(receive, bytesPerPacket, bufferSize, bufferCount)) return false;
  ULONG high = 0, low = 0;
  if (fOwnerNode->fRange.Address(&high, &low)) {
    fOwnerNode->WriteAddress(kNotifyHigh, kNotifyLow, high, low);
    fArmed = true;
  }
  return true;
}

void Quiven3IsocFWNode::NodeStream::Teardown() {
  if (fArmed) {
    FWVideoApiStatus status{};
    fOwnerNode->WriteQuadlet(&status, 0, kNotifyLow, kDisarmed);
    fOwnerNode->WriteQuadlet(&status, 0, kNotifyHigh, kDisarmed);
    fArmed = false;
  }
  IsocStream::Teardown();
}
