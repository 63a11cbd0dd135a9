#include "video/lib/PCIVideoServiceClient.h"

#include <algorithm>
#include <cstring>

#include "framework/app/RemoveLock.h"
#include "platform/win32/errors.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/RecordBytes.h"

using record_bytes::Get;
using record_bytes::Put;

PCIVideoServiceClient::PCIVideoServiceClient(unsigned long service, Client* owner, UserClientType type)
    : fRemoveLock(std::make_unique<Orvanta::RemoveLock>()), fService(static_cast<uint32_t>(service)), fOwner(owner) {
  fOpened = PCIVideoUserServiceHost::Instance().OpenClient(service, type, this);
}

PCIVideoServiceClient::~PCIVideoServiceClient() {
  try {
    TearDown();
  } catch (...) {
  }
}

void PCIVideoServiceClient::TearDown() {
  if (fTornDown) return;
  // A hold of its own, then both it and the initial one go: no new hold is
  // granted, and the holders that deliver a notification right now finish
  // first, however long they take: the owner frees this object next.
  if (fRemoveLock && !fRemoveLock->IsRemoving() && fRemoveLock->Acquire()) fRemoveLock->ReleaseAndWait();
  if (fOpened) {
    PCIVideoUserServiceHost::Instance().CloseClient(this);
    fOpened = false;
  }
  fTornDown = true;
}

PCIVideoServiceClient& PCIVideoServiceClient::operator=(PCIVideoServiceClient& other) {
  if (&other == this) return *this;
  // Every delivery holds the library's lock from finding its client to
  // giving the client's hold back: under it no notification holds either
  // remove lock while this object's goes and the other's moves here.
  Orvanta::GlobalMutex::WithLock library;
  // This object's own connection goes: nothing else would close it.
  if (fOpened) {
    PCIVideoUserServiceHost::Instance().CloseClient(this);
    fOpened = false;
  }
  if (other.fRemoveLock.get() != fRemoveLock.get()) fRemoveLock = std::move(other.fRemoveLock);
  fService = other.fService;
  fOwner = other.fOwner;
  fConnection = other.fConnection;
  fOpened = other.fOpened;
  fTornDown = other.fTornDown;
  if (fOpened) PCIVideoUserServiceHost::Instance().ReplaceClient(&other, this);
  other.fOpened = false;
  other.fConnection = 0;
  other.fTornDown = true;
  return *this;
}

bool PCIVideoServiceClient::Lock() { return fRemoveLock && fRemoveLock->Acquire(); }

void PCIVideoServiceClient::Unlock() {
  if (fRemoveLock) fRemoveLock->Release();
}

void PCIVideoServiceClient::HandleNotification(const PCIVideoUserClientNotificationMessage& message) {
  if (fOwner) fOwner->Notify(&message, sizeof message);
}

uint32_t PCIVideoServiceClient::StructureIStructureO(uint32_t selector, const void* in, uint32_t inSize, void* out,
                                                     uint32_t outSize) {
  if (!fOpened) return kPCIVideoNotOpen;
  PCIVideoUserServiceHost& host = PCIVideoUserServiceHost::Instance();
  if (!host.IsOpen()) return kPCIVideoNotOpen;
  return host.CallMethod(fConnection, selector, in, inSize, out, outSize);
}

bool PCIVideoServiceClient::Succeeded(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                                      uint32_t* error) {
  const uint32_t result = StructureIStructureO(selector, in, inSize, out, outSize);
  if (error) *error = result;
  return result == 0;
}

uint32_t PCIVideoServiceClient::MapBuffer(void* buffer, uint64_t bytes, bool capture) {
  uint8_t in[20] = {};
  Put<uint64_t>(in, reinterpret_cast<uintptr_t>(buffer));
  Put<uint64_t>(in + 8, bytes);
  Put<uint32_t>(in + 16, capture ? 1 : 0);
  uint32_t out = 0;
  return StructureIStructureO(kPCIVideoMapBuffer, in, sizeof in, &out, sizeof out);
}

uint32_t PCIVideoServiceClient::UnmapBuffer() {
  uint8_t in = 0;
  uint32_t out = 0;
  return StructureIStructureO(kPCIVideoUnmapBuffer, &in, 1, &out, sizeof out);
}

uint32_t PCIVideoServiceClient::StartVideo(int slots, int waitMs, uint32_t* frameCounter, bool& pending) {
  uint8_t in[16] = {};
  Put<uint32_t>(in, static_cast<uint32_t>(slots));
  Put<uint32_t>(in + 4, static_cast<uint32_t>(waitMs));
  Put<uint64_t>(in + 8, reinterpret_cast<uintptr_t>(frameCounter));
  uint32_t out[2] = {};
  const uint32_t result = StructureIStructureO(kPCIVideoStartVideo, in, sizeof in, out, sizeof out);
  if (result == 0) pending = out[1] != 0;
  return result;
}

uint32_t PCIVideoServiceClient::StopVideo() {
  uint8_t in = 0;
  uint32_t out = 0;
  return StructureIStructureO(kPCIVideoStopVideo, &in, 1, &out, sizeof out);
}

bool PCIVideoServiceClient::SendTimecode(uint32_t timecode, uint32_t flag, uint32_t frame) {
  const uint32_t in[3] = {timecode, flag, frame};
  uint32_t out = 0;
  return Succeeded(kPCIVideoSendTimecode, in, sizeof in, &out, sizeof out);
}

uint32_t PCIVideoServiceClient::SetVideoActive(bool active) {
  const uint32_t in = active ? 1 : 0;
  uint32_t out = 0;
  return StructureIStructureO(kPCIVideoSetVideoActive, &in, sizeof in, &out, sizeof out);
}

bool PCIVideoServiceClient::GetDeviceStatus(bool& locked, bool& present) {
  uint8_t in = 0;
  uint32_t out[2] = {};
  uint32_t error = 0;
  if (Succeeded(kPCIVideoGetDeviceStatus, &in, 1, out, sizeof out, &error)) {
    locked = out[1] != 0;
    present = true;
    return true;
  }
  if (error == ERROR_NOT_READY) {
    locked = false;
    present = false;
    return true;
  }
  return false;
}

bool PCIVideoServiceClient::ReadQuadlet(uint32_t address, uint32_t& value) {
  uint32_t q1, q2, q3;
  return ReadQuadlets(address, value, q1, q2, q3);
}

bool PCIVideoServiceClient::ReadQuadlets(uint32_t address, uint32_t& q0, uint32_t& q1, uint32_t& q2, uint32_t& q3) {
  uint32_t out[5] = {};
  if (!Succeeded(kPCIVideoReadQuadlets, &address, sizeof address, out, sizeof out)) return false;
  q0 = out[1];
  q1 = out[2];
  q2 = out[3];
  q3 = out[4];
  return true;
}

bool PCIVideoServiceClient::WriteQuadlets(uint32_t address, uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3) {
  const uint32_t in[5] = {address, q0, q1, q2, q3};
  uint32_t out = 0;
  return Succeeded(kPCIVideoWriteQuadlets, in, sizeof in, &out, sizeof out);
}

uint32_t PCIVideoServiceClient::SetIsochPriority(uint32_t priority, const WCHAR* name) {
  uint8_t in[4 + kClientNameUnits * 2] = {};
  Put<uint32_t>(in, priority);
  size_t units = 0;
  while (name && units < kClientNameUnits - 1 && name[units] != 0) ++units;
  if (units) std::memcpy(in + 4, name, units * sizeof(WCHAR));
  uint32_t out[2] = {};
  if (!Succeeded(kPCIVideoSetIsochPriority, in, sizeof in, out, sizeof out)) return 2;
  return out[1];
}

UString PCIVideoServiceClient::GetVideoClientName() {
  uint8_t in = 0;
  uint8_t out[4 + kClientNameUnits * 2] = {};
  if (!Succeeded(kPCIVideoGetVideoClientName, &in, 1, out, sizeof out)) return UString();
  char16_t name[kClientNameUnits];
  std::memcpy(name, out + 4, sizeof name);
  size_t units = 0;
  // The driver's terminator is not trusted: the field ends the name.
  while (units < kClientNameUnits && name[units] != 0) ++units;
  return UString(name, units);
}

bool PCIVideoServiceClient::WaitForNthFrame(int32_t frame, uint32_t timeoutMs) {
  uint8_t in[8] = {};
  Put<int32_t>(in, frame);
  Put<uint32_t>(in + 4, timeoutMs);
  uint32_t out = 0;
  return Succeeded(kPCIVideoWaitForNthFrame, in, sizeof in, &out, sizeof out);
}

bool PCIVideoServiceClient::SetProperty(uint32_t key, uint32_t value) {
  const uint32_t in[2] = {key, value};
  uint32_t out = 0;
  return Succeeded(kPCIVideoSetProperty, in, sizeof in, &out, sizeof out);
}

bool PCIVideoServiceClient::GetProperty(uint32_t key, uint32_t& value) {
  uint32_t out[2] = {};
  if (!Succeeded(kPCIVideoGetProperty, &key, sizeof key, out, sizeof out)) return false;
  value = out[1];
  return true;
}

bool PCIVideoServiceClient::GetFrameTimeInfo(uint32_t& frame, uint64_t& time) {
  uint8_t in = 0;
  uint8_t out[20] = {};
  if (!Succeeded(kPCIVideoGetFrameTimeInfo, &in, 1, out, sizeof out)) return false;
  if (out[16] == 0) return false;
  frame = Get<uint32_t>(out + 4);
  time = Get<uint64_t>(out + 8);
  return true;
}

void PCIVideoServiceClient::Send9Pin(const uint8_t* bytes, uint32_t count, bool flag) {
  if (count > kNinePinSendBytes || (count && !bytes)) return;
  uint8_t in[9] = {};
  in[0] = static_cast<uint8_t>(count);
  if (count) std::memcpy(in + 1, bytes, count);
  in[8] = flag ? 1 : 0;
  uint32_t out = 0;
  StructureIStructureO(kPCIVideoSend9Pin, in, sizeof in, &out, sizeof out);
}

uint32_t PCIVideoServiceClient::Receive9Pin(uint8_t* destination, uint32_t capacity) {
  if (!destination || capacity < kNinePinReceiveBytes) return 0;
  uint8_t in = 0;
  uint8_t out[8 + kNinePinReceiveBytes] = {};
  if (!Succeeded(kPCIVideoReceive9Pin, &in, 1, out, sizeof out)) return 0;
  const uint32_t count = std::min(Get<uint32_t>(out + 4), kNinePinReceiveBytes);
  std::memcpy(destination, out + 8, count);
  return count;
}
