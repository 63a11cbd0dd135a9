#include "drivers/video/fwvideo/ConfigFWNode.h"

#include <cstring>

#include "drivers/video/fwvideo/IsocChannel.h"

namespace {

constexpr ULONG kIsoc = FourCC("isoc");
constexpr ULONG kAvid = FourCC("avid");
constexpr ULONG kProp = FourCC("PROP");
constexpr ULONG kQwrt = FourCC("QWRT");
constexpr ULONG kNotifyHigh = 24;
constexpr ULONG kNotifyLow = 28;
constexpr ULONG kChannelRegister = 16;
constexpr ULONG kStreamControl = 20;
constexpr ULONG kPoolTagDflt = 0x746C6644;  // "Dflt" in memory

}  // namespace

ConfigFWNode::ConfigFWNode(const FWVideoNodeContext& context, ULONG deviceType)
    : FireWireNode(context, deviceType), fRange(this, OnNotify, this) {}

bool ConfigFWNode::Init() {
  if (!FireWireNode::Init()) return false;
  Rearm();
  fTimer = new (std::nothrow) FWVideoTimerThread(this);
  return fTimer && fTimer->Start();
}

ConfigFWNode::~ConfigFWNode() {
  if (fTimer) {
    Lock();
    FWVideoPool::Free(fStored);
    fStored = nullptr;
    fStoredLength = 0;
    Unlock();
    fTimer->Stop();
    delete fTimer;
  }
  FWVideoPool::Free(fStored);
  fAvidCount = 0;
  fRange.Free();
}

// The configuration mutex is the timer thread's: the deferred upload runs
// under it, and so do the client's uploads and the timer's arming.
void ConfigFWNode::Lock() {
  if (fTimer) KeWaitForSingleObject(fTimer->Mutex(), Executive, KernelMode, FALSE, nullptr);
}

void ConfigFWNode::Unlock() {
  if (fTimer) KeReleaseMutex(fTimer->Mutex(), FALSE);
}

void ConfigFWNode::Rearm() {
  ULONG high = 0, low = 0;
  if (!fRange.Allocate(4) || !fRange.Address(&high, &low)) return;
  WriteAddress(kNotifyHigh, kNotifyLow, high, low);
}

void ConfigFWNode::OnPowerUp() {
  RefreshGenerationCount();
  Rearm();
}

void ConfigFWNode::OnBusReset() {
  RefreshGenerationCount();
  Rearm();
}

void ConfigFWNode::OnNotify(void* owner, ULONG offset, ULONG length, const UCHAR* data) {
  auto* self = static_cast<ConfigFWNode*>(owner);
  if (offset != 0 || length != 4 || !self->Events()) return;
  ULONG value;
  std::memcpy(&value, data, 4);
  self->Events()->PostToAll(kQwrt, self->Handle(), kNotifyLow, __builtin_bswap32(value), 0);
}

// ---- properties ----

ULONG ConfigFWNode::GetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key) {
  if (key == kIsoc) return static_cast<ULONG>(fIsocLevel);
  if (key == kAvid) return fAvidCount ? 1 : 0;
  return FireWireNode::GetProperty(status, clientId, key);
}

ULONG ConfigFWNode::SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value) {
  if (key == kIsoc) {
    const LONG level = static_cast<LONG>(value);
    const bool owned = fIsocOwner != 0;
    if (clientId != fIsocOwner && owned && fIsocLevel >= level) return 2;
    const ULONG answer = (owned && fIsocOwner != clientId && fIsocLevel != 0) ? 1 : 0;
    fIsocLevel = level;
    fIsocOwner = level != 0 ? clientId : 0;
    if (Events()) Events()->PostToAll(kProp, Handle(), kIsoc, value, 0);
    return answer;
  }
  if (key == kAvid) {
    const bool wasEmpty = fAvidCount == 0;
    ULONG at = 0;
    while (at < fAvidCount && fAvid[at] != clientId) ++at;
    if (value != 0) {
      if (at == fAvidCount && fAvidCount < kMaxAvid) fAvid[fAvidCount++] = clientId;
    } else if (at < fAvidCount) {
      fAvid[at] = fAvid[--fAvidCount];
    }
    if (wasEmpty != (fAvidCount == 0) && Events()) Events()->PostToAll(kProp, Handle(), kAvid, fAvidCount ? 1 : 0, 0);
    return 0;
  }
  return FireWireNode::SetProperty(status, clientId, key, value);
}

// ---- the configuration ----

bool ConfigFWNode::Upload(FWVideoApiStatus* status, const UCHAR* data, ULONG length) {
  IsocChannel channel(this);
  if (!channel.Allocate() || channel.Channel() > 63) {
    FWVideoSetError(status, kFWVideoErrorBadArgument, "FireWireNode", __LINE__);
    return false;
  }
  // A step the unit never got ends the upload: the rest would load
  // nothing.
  WriteQuadlet(status, 0, kStreamControl, 4);
  if (status->code == 0) WriteQuadlet(status, 0, kChannelRegister, channel.Channel() | 0x200);
  if (status->code == 0) SendStream(status, data, length, channel.Channel());
  if (status->code == 0) WriteQuadlet(status, 0, kStreamControl, 8);
  channel.Free();
  return status->code == 0;
}

void ConfigFWNode::UploadConfig(FWVideoApiStatus* status, ULONG operation, const UCHAR* data, ULONG length) {
  Lock();
  FWVideoSetError(status, kFWVideoErrorBadArgument, "FireWireNode", __LINE__);
  switch (operation) {
    case 0:
      if (!fStored) {
        FWVideoSetError(status, kFWVideoErrorNoStoredConfig, "FireWireNode", __LINE__);
        break;
      }
      status->code = 0;
      if (Upload(status, data, length)) fDifferentLoaded = true;
      break;
    case 1:
      if (fStored || !data || length == 0) break;
      fStored = static_cast<UCHAR*>(FWVideoPool::AllocatePaged(length, kPoolTagDflt));
      if (!fStored) break;
      std::memcpy(fStored, data, length);
      fStoredLength = length;
      status->code = 0;
      break;
    case 2:
      if (!fStored) {
        FWVideoSetError(status, kFWVideoErrorNoStoredConfig, "FireWireNode", __LINE__);
        break;
      }
      status->code = 0;
      if (Upload(status, fStored, fStoredLength)) fDifferentLoaded = false;
      break;
    case 3: {
      IRB irb{};
      irb.FunctionNumber = REQUEST_BUS_RESET;
      irb.u.BusReset.fulFlags = BUS_RESET_FLAGS_PERFORM_RESET;
      CallBus(&irb, BusDevice());
      status->code = 0;
      break;
    }
    case 4:
      if (!fStored) {
        FWVideoSetError(status, kFWVideoErrorNoStoredConfig, "FireWireNode", __LINE__);
        break;
      }
      fTimer->Arm(kUploadDelayMs);
      status->code = 0;
      break;
    case 5:
      fTimer->Disarm();
      status->code = 0;
      break;
    default:
      break;
  }
  Unlock();
}

void ConfigFWNode::OnTimer() {
  FWVideoApiStatus status{};
  UploadConfig(&status, 2, nullptr, 0);
}

void ConfigFWNode::OnSystemSleep() {
  if (!fDifferentLoaded) return;
  FWVideoApiStatus status{};
  UploadConfig(&status, 2, nullptr, 0);
}
