// The mixer API: the host finds the device's mixer object and hands it the
// operation; caller records travel through kernel copies.
#include <cstring>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/CallerMemory.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"

namespace {
constexpr const char* kFile = "DriverHoster";
}  // namespace

QuorlaAPIImpl* DriverHoster::MixerOrError(StatusBlock* status, uint64_t id, uint32_t unknownError, long line) {
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, unknownError, kFile, line);
    return nullptr;
  }
  QuorlaAPIImpl* mixer = device->GetMixer();
  if (!mixer) SetDriverError(status, kErrorNoMemory, kFile, line);
  return mixer;
}

void DriverHoster::SetMixerNotify(StatusBlock* status, uint32_t client, uint32_t on) {
  ApiHold api(this);
  if (!LookupClient(client)) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  uint32_t at = 0;
  while (at < fMixerNotifyCount && fMixerNotifyClients[at] != client) ++at;
  if (on) {
    if (at == fMixerNotifyCount && fMixerNotifyCount < kMaxClients)
      fMixerNotifyClients[__atomic_fetch_add(&fMixerNotifyCount, 1, __ATOMIC_SEQ_CST)] = client;
  } else {
    SaveDriverPrefs(status);
    if (at < fMixerNotifyCount) {
      for (uint32_t k = at + 1; k < fMixerNotifyCount; ++k) fMixerNotifyClients[k - 1] = fMixerNotifyClients[k];
      __atomic_fetch_sub(&fMixerNotifyCount, 1, __ATOMIC_SEQ_CST);
    }
  }
  // Setters are ignored until two equal reads have validated the images.
  DeviceListHold list(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (QuorlaAPIImpl* mixer = fDevices.At(i)->GetMixer()) mixer->Invalidate();
}

void DriverHoster::MixerOperation(StatusBlock* status, uint32_t op, uint64_t id, uint32_t a, uint32_t b,
                                  uint32_t c) {
  ApiHold api(this);
  QuorlaAPIImpl* m = MixerOrError(status, id, kErrorNoMemory, __LINE__);
  if (!m) return;
  switch (op) {
    case 85: m->Commit(); break;
    case 86: m->SetMixInputSolo(status, a, b, c != 0); break;
    case 87: m->SetMixInputMute(status, a, b, c != 0); break;
    case 88: m->SetInputSwitchA(status, a, b != 0); break;
    case 89: m->SetInputSwitchB(status, a, b != 0); break;
    case 90: m->SetMixInputLevel(status, a, b, c); break;
    case 91: m->SetMixInputPan(status, a, b, c); break;
    case 92: m->SetInputFlagC(status, a, b != 0); break;
    case 93: m->SetInputTrim(status, a, b); break;
    case 94: m->SetInputFlagD(status, a, b != 0); break;
    case 95: m->SetMixMute(status, a, b != 0); break;
    case 96: m->SetMixFader(status, a, b); break;
    case 97: m->SetMixOutput(status, a, b); break;
    case 98: m->SetMixerEnabled(status, a != 0); break;
    case 158: m->ResetMixer(status); break;
    case 170: m->SetMixInputBalance(status, a, b, c); break;
    case 171: m->SetMixInputWidth(status, a, b, c); break;
    case 172: m->SetMixInputStereo(status, a, b, c != 0); break;
    case 173: m->SetInputPairing(status, a, b != 0); break;
    case 208: m->SetInputFlagB(status, a, b != 0); break;
    default: break;
  }
}

void DriverHoster::GetMixerState(StatusBlock* status, uint64_t id, uint64_t out) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorNoMemory, __LINE__);
  if (!mixer || !out) return;
  auto* image = static_cast<MixerImage*>(DriverPool::Allocate(sizeof(MixerImage)));
  if (!image) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  mixer->ReadState(image);
  std::memcpy(caller_memory::At(out), image, sizeof(MixerImage));
  DriverPool::Free(image);
}

void DriverHoster::GetMixerMeters(StatusBlock* status, uint64_t id, uint64_t request, uint64_t result) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorNoMemory, __LINE__);
  if (!mixer || !request || !result) return;
  uint8_t in[kMixerMeterRequestBytes];
  uint8_t answer[kMixerMeterResultBytes] = {};
  std::memcpy(in, caller_memory::At(request), sizeof(in));
  mixer->GetMixerMeters(in, answer);
  std::memcpy(caller_memory::At(result), answer, sizeof(answer));
}

uint32_t DriverHoster::GetMixerMessageMaxSize(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorUnknownDevice, __LINE__);
  return mixer ? mixer->GetMixerMessageMaxSize() : 0;
}

void DriverHoster::ReadMixerMessage(StatusBlock* status, uint64_t id, uint64_t out) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorUnknownDevice, __LINE__);
  // Without a record nothing is taken from the queue.
  if (!mixer || !out) return;
  MixerMessageRecord record{};
  mixer->ReadMixerMessage(&record);
  caller_memory::Store(out, record);
}

void DriverHoster::SendMixerMessage(StatusBlock* status, uint64_t id, uint64_t in) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!mixer || !in) return;
  const auto record = caller_memory::Load<MixerMessageRecord>(in);
  // A length past the record's bytes would send memory that is not the
  // caller's message.
  if (record.length > sizeof(record.data)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  mixer->SendMixerMessage(record);
}

void DriverHoster::PeekMixerMessage(StatusBlock* status, uint64_t id, uint64_t request, uint64_t result) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!mixer || !request || !result) return;
  const auto peek = caller_memory::Load<PeekRequest>(request);
  MixerMessageRecord record{};
  mixer->PeekMixerMessage(peek, &record);
  caller_memory::Store(result, record);
}

void DriverHoster::ReadMeterBlock(StatusBlock* status, uint64_t id, uint64_t out) {
  ApiHold api(this);
  QuorlaAPIImpl* mixer = MixerOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!mixer || !out) return;
  MeterQueueBlock block{};
  mixer->ReadMeterBlock(&block);
  caller_memory::Store(out, block);
}
