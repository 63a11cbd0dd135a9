#include "video/lib/firewire/IsocDevice.h"

#include <typeinfo>

#include "platform/win32/clock.h"
#include "video/lib/DriverClient.h"
#include "video/lib/firewire/FWApiBlock.h"

namespace zarnfw {

NuDCLProgram::~NuDCLProgram() = default;

IsocDevice::IsocDevice() : VideoDriverClientBase(typeid(IsocDevice)) { Register(); }

IsocDevice::~IsocDevice() {
  Unregister();
  Close();
}

uint32_t IsocDevice::CallerID() const { return GetID() ? GetID() : DriverClient::Instance().GetClientID(); }

void IsocDevice::ChangeState(IsocState to) {
  const IsocState from = fState.load();
  if (from == to) return;
  if (NuDCLProgram* program = fProgram.load()) program->IsocStateChanged(from, to);
  fState.exchange(to);
}

void IsocDevice::Init(int32_t node) {
  Close();
  if (fIsocNode.load() == 0 && GetID() != 0) fIsocNode.exchange(node);
}

void IsocDevice::Open() {
  const int32_t node = fIsocNode.load();
  if (!node || !GetID() || fState.load() != kIsocStateClosed) return;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(static_cast<uint32_t>(node)).Call(kFWVideoApiOpenIsoc);
  // The speed is taken whatever the answer. It is asked with a status of
  // its own: the driver writes every call's status, and a refused open
  // must not read as opened once the speed was answered.
  FWVideoApiStatus speedStatus{};
  fSpeed = FWApiBlock(&speedStatus).U32(CallerID()).U32(static_cast<uint32_t>(node)).U32(kFWNodePropertySpeed)
               .Call(kFWVideoApiGetNodeProperty);
  if (status.error == 0) ChangeState(kIsocStateOpen);
}

void IsocDevice::Close() {
  const int32_t node = fIsocNode.load();
  if (!node || fState.load() == kIsocStateClosed) return;
  ChangeState(kIsocStateClosed);
  fBufferBase.exchange(nullptr);
  fProgram.exchange(nullptr);
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(static_cast<uint32_t>(node)).Call(kFWVideoApiCloseIsoc);
  fIsocNode.exchange(0);
}

void IsocDevice::Setup(NuDCLProgram* program, bool transmit, uint32_t packetSize, uint32_t entrySize,
                       uint32_t entryCount) {
  if (!fIsocNode.load() || fState.load() != kIsocStateOpen) return;
  FWIsocSetupRecord record{};
  record.length = sizeof record;
  record.transmit = transmit ? 1 : 0;
  record.packetSize = packetSize;
  record.entrySize = entrySize;
  record.entryCount = entryCount;
  bool done = false;
  for (int attempt = 0; attempt < kSetupAttempts && !done; ++attempt) {
    FWVideoApiStatus status{};
    FWApiBlock(&status).U32(GetID()).Buffer(&record, sizeof record).Call(kFWVideoApiSetupIsoc);
    done = status.error == 0;
    // Every refused set-up is followed by the wait, the last one too.
    if (!done) Sleep(kSetupRetryMs);
  }
  if (!done || record.ringAddress == 0 || !program) return;
  fChannel.exchange(static_cast<int32_t>(record.channel));
  fProgram.exchange(program);
  fBufferBase.exchange(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(record.ringAddress)));
  fBufferSize.exchange(static_cast<int32_t>(entrySize));
  ChangeState(kIsocStateReady);
}

void IsocDevice::Teardown() {
  if (!fIsocNode.load() || fState.load() == kIsocStateClosed) return;
  if (fState.load() != kIsocStateOpen) ChangeState(kIsocStateOpen);
  fBufferBase.exchange(nullptr);
  fProgram.exchange(nullptr);
  fChannel.exchange(0xFFF);
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).Call(kFWVideoApiTeardownIsoc);
}

void IsocDevice::Start() {
  if (!fIsocNode.load() || fState.load() != kIsocStateReady) return;
  ChangeState(kIsocStateStarting);
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).Call(kFWVideoApiStartIsoc);
  ChangeState(kIsocStateRunning);
}

void IsocDevice::Stop() {
  if (!fIsocNode.load() || fState.load() != kIsocStateRunning) return;
  ChangeState(kIsocStateReady);
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).Call(kFWVideoApiStopIsoc);
}

uint32_t IsocDevice::GetSpeed() {
  if (fState.load() == kIsocStateClosed) Open();
  return fSpeed;
}

void IsocDevice::SetContinuousPlayback(bool on) {
  const int32_t node = fIsocNode.load();
  if (!node || fState.load() != kIsocStateRunning) return;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(static_cast<uint32_t>(node)).U32(kFWNodePropertyContinuousPlayback)
      .U32(on ? 1 : 0).Call(kFWVideoApiSetNodeProperty);
}

void IsocDevice::EnableIsochTxWorkaround(bool on) {
  const int32_t node = fIsocNode.load();
  if (!node) return;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(static_cast<uint32_t>(node)).U32(kFWNodePropertyTxWorkaround)
      .U32(on ? 1 : 0).Call(kFWVideoApiSetNodeProperty);
}

bool IsocDevice::AttachBuffer(uint32_t index, uint32_t cycle) {
  if (fState.load() < kIsocStateReady) return true;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(index).U32(cycle).Call(kFWVideoApiAttachBuffer);
  return status.error == 0;
}

void IsocDevice::DetachBuffer(uint32_t index) {
  if (fState.load() < kIsocStateReady) return;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(GetID()).U32(index).Call(kFWVideoApiDetachBuffer);
}

uint32_t IsocDevice::GetCycleTime() {
  const int32_t node = fIsocNode.load();
  if (!node) return 0;
  FWVideoApiStatus status{};
  return FWApiBlock(&status).U32(CallerID()).U32(static_cast<uint32_t>(node)).U32(kFWNodePropertyCycleTime)
      .Call(kFWVideoApiGetNodeProperty);
}

void IsocDevice::HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b) {
  const bool mine = node != 0 && static_cast<int32_t>(node) == fIsocNode.load();
  if (code == kFWNotifyBufferComplete) {
    NuDCLProgram* program = fProgram.load();
    // A completion that arrives outside a run (during a stop) is dropped
    // and its entry stays queued.
    if (!mine || !program || fState.load() != kIsocStateRunning) return;
    DetachBuffer(a);
    program->BufferComplete(a, b & 0x1FFFFFF);
  } else if (code == kFWNotifyQuadletWritten) {
    if (mine) QuadletWritten(a, b);
  }
}

// ---- the node search ----

int32_t FindFireWireNodeOfType(uint32_t type) {
  VideoDriverClient probe;
  if (!probe.GetIsValidClient()) return 0;
  FWVideoApiStatus status{};
  const uint32_t count = FWApiBlock(&status).Call(kFWVideoApiGetNodeCount);
  for (uint32_t i = 0; i < count; ++i) {
    FWVideoApiStatus nth{};
    const uint32_t node = FWApiBlock(&nth).U32(i).Call(kFWVideoApiGetNthNode);
    if (nth.error != 0 || node == 0) continue;
    FWVideoApiStatus property{};
    if (FWApiBlock(&property).U32(probe.GetID()).U32(node).U32(kFWNodePropertyDeviceType)
            .Call(kFWVideoApiGetNodeProperty) == type)
      return static_cast<int32_t>(node);
  }
  return 0;
}

int32_t FindFireWireIsocNode() {
  if (const int32_t node = FindFireWireNodeOfType(35)) return node;
  return FindFireWireNodeOfType(19);
}

int32_t FindFireWireRS422Node() {
  if (const int32_t node = FindFireWireNodeOfType(34)) return node;
  return FindFireWireNodeOfType(18);
}

LocalIsocPort::~LocalIsocPort() = default;
LocalIsocPort& LocalIsocPort::operator=(const LocalIsocPort&) { return *this; }
RemoteIsocPort::~RemoteIsocPort() = default;
RemoteIsocPort& RemoteIsocPort::operator=(const RemoteIsocPort&) { return *this; }
IsocChannel& IsocChannel::operator=(const IsocChannel&) { return *this; }

}  // namespace zarnfw
