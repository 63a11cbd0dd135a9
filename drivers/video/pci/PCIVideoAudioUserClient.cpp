#include "drivers/video/pci/PCIVideoAudioUserClient.h"

#include <algorithm>
#include <cstring>

#include "drivers/video/pci/CallerMemory.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoModel.h"

namespace pcivideo {

namespace {

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

int32_t Clamp24(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -0x800000, 0x7FFFFF)); }

int32_t Read24(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8)) >> 8;
}
void Write24(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

}  // namespace

PCIVideoAudioUserClient::PCIVideoAudioUserClient(PFILE_OBJECT owner, HostedService* service, PCIVideoDevice* device,
                                                 AudioEngine* engine)
    : PCIVideoUserClient(owner, service, device), fEngine(engine) {
  KeInitializeMutex(&fMutex, 0);
  fMeterWatcher = true;
  if (fEngine) fEngine->Retain();
  if (PCIVideoModel* model = device ? device->Model() : nullptr)
    for (uint32_t i = 0; i < model->EndpointCount(); ++i) {
      const EndpointEntry* e = model->Endpoint(i);
      auto& list = e->direction == 1 ? fInputOffsets : fOutputOffsets;
      list.push_back(e->offset);
      list.push_back(e->offset + 3);
    }
}

PCIVideoAudioUserClient::~PCIVideoAudioUserClient() {
  if (fEngine) fEngine->Release();
}

void PCIVideoAudioUserClient::Free() {
  Leave();
  FreeAudioBuffer();
}

void PCIVideoAudioUserClient::Leave() {
  InterlockedExchange(&fRunning, 0);
  if (fJoined && fEngine) fEngine->RemoveClient(this);
  fJoined = false;
}

NTSTATUS PCIVideoAudioUserClient::ExternalMethod(uint32_t selector, uint64_t input, uint32_t inputSize,
                                                 uint64_t output, uint32_t outputSize) {
  if (selector < kPCIVideoMethodCreateAudioBuffer || selector > kPCIVideoMethodSetMixMatrix)
    return PCIVideoUserClient::ExternalMethod(selector, input, inputSize, output, outputSize);
  static constexpr uint32_t kIn[5] = {44, 0, 8, 1, 16}, kOut[5] = {4, 4, 40, 16, 4};
  const uint32_t i = selector - kPCIVideoMethodCreateAudioBuffer;
  if ((kIn[i] && inputSize != kIn[i]) || outputSize != kOut[i] || !output || (kIn[i] && !input))
    return STATUS_INVALID_PARAMETER;
  const KPROCESSOR_MODE mode = ExGetPreviousMode();
  uint8_t in[44] = {};
  uint8_t out[40] = {};
  if (kIn[i]) ReadCaller(in, input, inputSize, mode);
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  switch (selector) {
    case kPCIVideoMethodCreateAudioBuffer:
      status = CreateAudioBuffer(in, mode);
      break;
    case kPCIVideoMethodFreeAudioBuffer:
      status = FreeAudioBuffer();
      break;
    case kPCIVideoMethodGetChannelInfo:
      status = GetChannelInfo(Load<uint32_t>(in), Load<uint32_t>(in + 4), out + 4);
      break;
    case kPCIVideoMethodGetTimeInfo:
      status = GetTimeInfo(out + 4);
      break;
    case kPCIVideoMethodSetMixMatrix:
      status = SetMixMatrix(Load<uint32_t>(in), Load<uint32_t>(in + 4), Load<uint64_t>(in + 8), mode);
      break;
  }
  Store<int32_t>(out, status);
  WriteCaller(output, out, NT_SUCCESS(status) ? outputSize : 4, mode);
  return status;
}

NTSTATUS PCIVideoAudioUserClient::CreateAudioBuffer(const uint8_t* in, KPROCESSOR_MODE mode) {
  const uint64_t event = Load<uint64_t>(in);
  const uint32_t inputs = Load<uint32_t>(in + 8), outputs = Load<uint32_t>(in + 12);
  const uint32_t channelBytes = Load<uint32_t>(in + 16), totalBytes = Load<uint32_t>(in + 20);
  const uint64_t buffer = Load<uint64_t>(in + 24);
  const uint32_t blockSize = Load<uint32_t>(in + 32);
  const uint64_t block = Load<uint64_t>(in + 36);
  if (!event || inputs != InputChannels() || outputs != OutputChannels() || !block || !buffer)
    return STATUS_INVALID_PARAMETER;
  if (fBufferMdl || fBlockMdl || !fEngine) {
    FreeAudioBuffer();
    return STATUS_UNSUCCESSFUL;
  }
  const uint32_t c = fEngine->Period() * 2 * 4;
  const uint32_t total = c * (inputs + outputs);
  // The caller's buffer is locked and written for the sizes the driver
  // uses; a caller that allocated other sizes is refused, so no page
  // beyond its allocation is touched.
  if (channelBytes != c || totalBytes != total || blockSize != kAudioPositionBlockBytes)
    return STATUS_INVALID_PARAMETER;
  PVOID object = nullptr;
  if (!NT_SUCCESS(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(event)),
                                            EVENT_MODIFY_STATE, *ExEventObjectType, mode, &object, nullptr)))
    return STATUS_UNSUCCESSFUL;
  LockedUserBuffer data, position;
  NTSTATUS status = STATUS_SUCCESS;
  __try {
    data.Lock(buffer, total, mode, IoWriteAccess);
    position.Lock(block, kAudioPositionBlockBytes, mode, IoWriteAccess);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  if (!NT_SUCCESS(status) || !data.system || !position.system) {
    data.Unlock();
    position.Unlock();
    ObDereferenceObject(object);
    return STATUS_UNSUCCESSFUL;
  }
  Lock();
  fEvent = static_cast<PKEVENT>(object);
  fBufferMdl = data.mdl;
  fBuffer = data.system;
  fBlockMdl = position.mdl;
  fBlock = position.system;
  fChannelBytes = c;
  fTotalBytes = total;
  fOutputArea = fBuffer + inputs * c;
  fInputPosition = fOutputPosition = c / 2;
  Store<uint32_t>(fBlock, 0);
  Unlock();
  return STATUS_SUCCESS;
}

void PCIVideoAudioUserClient::FreeLocked() {
  LockedUserBuffer data{fBufferMdl, fBuffer}, position{fBlockMdl, fBlock};
  data.Unlock();
  position.Unlock();
  if (fEvent) ObDereferenceObject(fEvent);
  fEvent = nullptr;
  fBufferMdl = fBlockMdl = nullptr;
  fBuffer = fBlock = fOutputArea = nullptr;
  fChannelBytes = fTotalBytes = 0;
}

NTSTATUS PCIVideoAudioUserClient::FreeAudioBuffer() {
  Lock();
  FreeLocked();
  Unlock();
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoAudioUserClient::GetChannelInfo(uint32_t direction, uint32_t index, uint8_t* out) {
  PCIVideoModel* model = Device() ? Device()->Model() : nullptr;
  if (!model) return STATUS_INVALID_PARAMETER;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < model->EndpointCount(); ++i) {
    const EndpointEntry* e = model->Endpoint(i);
    if (e->direction != direction) continue;
    if (seen++ != index / 2) continue;
    const size_t length = std::strlen(e->name);
    if (length >= 32) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(out, e->name, length + 1);
    Store<uint32_t>(out + 32, index % 2 ? e->firstChannel : e->firstChannel - 1);
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS PCIVideoAudioUserClient::GetTimeInfo(uint8_t* out) {
  uint32_t frame = 0, time = 0;
  bool valid = false;
  Device()->GetAudioFrameInfo(&frame, &time, &valid);
  Store<uint32_t>(out, frame);
  Store<uint32_t>(out + 4, time);
  out[8] = valid ? 1 : 0;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoAudioUserClient::SetMixMatrix(uint32_t rows, uint32_t columns, uint64_t gains,
                                               KPROCESSOR_MODE mode) {
  if (rows > 16 || columns > 16) return STATUS_INVALID_PARAMETER;
  std::vector<int32_t> g(rows * columns);
  if (!g.empty()) {
    if (mode != KernelMode) ProbeForRead(reinterpret_cast<const void*>(static_cast<uintptr_t>(gains)), g.size() * 4, 4);
    ReadCaller(g.data(), gains, g.size() * 4, mode);
  }
  Lock();
  uint32_t active = 0;
  for (uint32_t c = 0; c < columns; ++c)
    for (uint32_t r = 0; r < rows; ++r)
      if (g[c * rows + r]) active |= 1u << r;
  fActiveRows = active;
  if (!active) {
    fMonitorMode = 0;
    Unlock();
    return STATUS_SUCCESS;
  }
  std::vector<int32_t> source(columns, -1);
  for (uint32_t c = 0; c < columns; ++c) {
    const int32_t* column = g.data() + c * rows;
    if (std::all_of(column, column + rows, [](int32_t v) { return v == 0; })) continue;
    for (uint32_t k = 0; k <= c; ++k)
      if (std::memcmp(g.data() + k * rows, column, rows * 4) == 0) {
        source[c] = static_cast<int32_t>(k);
        break;
      }
  }
  if (columns != fColumns) fMix.assign(columns * fEngine->Period(), 0);
  fRows = rows;
  fColumns = columns;
  fGains = std::move(g);
  fSource = std::move(source);
  fMonitorMode = 3;
  Unlock();
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoAudioUserClient::SetProperty(uint32_t key, uint32_t value) {
  if (!fEngine) return STATUS_UNSUCCESSFUL;
  switch (key) {
    case 0:
      if (value > 1) return STATUS_INVALID_PARAMETER;
      if (value == 1) {
        Lock();
        fFirstFrame = false;
        Unlock();
        InterlockedExchange(&fRunning, 1);
        fJoined = true;
        fEngine->AddClient(this);
      } else {
        Leave();
      }
      return STATUS_SUCCESS;
    case 1:
      fEngine->SetSampleRate(value);
      return STATUS_SUCCESS;
    case 2:
      fInputMask = value;
      return STATUS_SUCCESS;
    case 3:
      fOutputMask = value;
      return STATUS_SUCCESS;
    case 9:
      if (value > 2) return STATUS_INVALID_PARAMETER;
      Lock();
      fMonitorMode = value;
      fActiveRows = 0;
      Unlock();
      return STATUS_SUCCESS;
    case 10:
      fLeftMask = value;
      return STATUS_SUCCESS;
    case 11:
      fRightMask = value;
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS PCIVideoAudioUserClient::GetProperty(uint32_t key, uint32_t* value) {
  if (!fEngine) return STATUS_UNSUCCESSFUL;
  switch (key) {
    case 0: *value = static_cast<uint32_t>(InterlockedCompareExchange(&fRunning, 0, 0)); return STATUS_SUCCESS;
    case 1: *value = fEngine->CurrentRate(); return STATUS_SUCCESS;
    case 2: *value = fInputMask; return STATUS_SUCCESS;
    case 3: *value = fOutputMask; return STATUS_SUCCESS;
    case 4: *value = InputChannels(); return STATUS_SUCCESS;
    case 5: *value = OutputChannels(); return STATUS_SUCCESS;
    case 6: *value = fEngine->Period(); return STATUS_SUCCESS;
    case 7: *value = fEngine->InputLatency(); return STATUS_SUCCESS;
    case 8: *value = fEngine->OutputLatency(); return STATUS_SUCCESS;
    case 9: *value = fMonitorMode; return STATUS_SUCCESS;
    case 10: *value = fLeftMask; return STATUS_SUCCESS;
    case 11: *value = fRightMask; return STATUS_SUCCESS;
    default: return PCIVideoUserClient::GetProperty(key, value);
  }
}

void PCIVideoAudioUserClient::SetTimeInfo(uint32_t cardTime, uint64_t stamp) {
  fReportTime = cardTime;
  fReportStamp = stamp;
}

void PCIVideoAudioUserClient::InputCallback(uint32_t frame, uint32_t count) {
  Lock();
  fPeriodOffset = 0;
  if (fBuffer && InterlockedCompareExchange(&fRunning, 0, 0) == 1) {
    const uint8_t* ring = fEngine->InputRing();
    if (!fFirstFrame) {
      fInputStamp = Load<uint32_t>(ring + frame * AudioEngine::kInputFrameBytes);
      fFirstFrame = true;
    }
    const uint32_t swap = Device()->Model()->PairSwap();
    uint32_t m = swap ? 3u << (swap + 1) : 0;
    const uint32_t enabled = fInputMask | fActiveRows;
    for (uint32_t i = 0; i < InputChannels(); ++i, m >>= 1) {
      if (!((enabled >> i) & 1)) continue;
      const uint32_t offset = fInputOffsets[i ^ (m & 1)];
      uint8_t* to = fBuffer + i * fChannelBytes + fInputPosition;
      for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* p = ring + (frame + k) * AudioEngine::kInputFrameBytes + offset;
        const uint8_t sample[4] = {0, p[2], p[1], p[0]};
        std::memcpy(to + 4 * k, sample, 4);
      }
    }
    fInputPosition += 4 * count;
    if (fInputPosition >= fChannelBytes) fInputPosition -= fChannelBytes;
  }
  Unlock();
}

void PCIVideoAudioUserClient::Put(uint32_t channel, uint32_t frame, int32_t sample, bool add) {
  uint8_t* p = fEngine->OutputRing() + frame * AudioEngine::kOutputFrameBytes + fOutputOffsets[channel];
  Write24(p, add ? Clamp24(int64_t{Read24(p)} + (sample >> 8)) : (sample >> 8));
}

uint32_t PCIVideoAudioUserClient::OutputCallback(uint32_t frame, uint32_t count, uint32_t w) {
  Lock();
  if (!fBuffer || !fBlock || InterlockedCompareExchange(&fRunning, 0, 0) != 1) {
    Unlock();
    return w;
  }
  const uint32_t c = fChannelBytes;
  for (uint32_t i = 0; i < OutputChannels(); ++i) {
    if (!((fOutputMask >> i) & 1)) continue;
    uint8_t* from = fOutputArea + i * c + fOutputPosition;
    for (uint32_t k = 0; k < count; ++k) {
      Put(i, frame + k, Load<int32_t>(from + 4 * k), (w >> i) & 1);
      Store<int32_t>(from + 4 * k, 0);
    }
  }
  w |= fOutputMask & ((1u << OutputChannels()) - 1);
  auto input = [&](uint32_t j, uint32_t k) { return Load<int32_t>(fBuffer + j * c + fOutputPosition + 4 * k); };
  uint32_t written = 0;
  if (fMonitorMode == 1) {
    for (uint32_t j = 0; j < InputChannels() && j < OutputChannels(); ++j) {
      if (!((fInputMask >> j) & 1)) continue;
      for (uint32_t k = 0; k < count; ++k) Put(j, frame + k, input(j, k), ((w | written) >> j) & 1);
      written |= 1u << j;
    }
  } else if (fMonitorMode == 2) {
    for (uint32_t j = 0; j < InputChannels(); ++j)
      for (uint32_t side = 0; side < 2 && side < OutputChannels(); ++side) {
        if (!((((side ? fRightMask : fLeftMask) & fInputMask) >> j) & 1)) continue;
        for (uint32_t k = 0; k < count; ++k) Put(side, frame + k, input(j, k), ((w | written) >> side) & 1);
        written |= 1u << side;
      }
  } else if (fMonitorMode == 3) {
    const uint32_t period = fEngine->Period();
    if (fPeriodOffset == 0 && fPeriodOffset + count <= period) {
      for (uint32_t col = 0; col < fColumns; ++col) {
        if (fSource[col] != static_cast<int32_t>(col)) continue;
        for (uint32_t k = 0; k < period; ++k) {
          int64_t sum = 0;
          for (uint32_t r = 0; r < fRows && r < InputChannels(); ++r) {
            const uint32_t at = (fOutputPosition + 4 * k) % c;
            sum += (int64_t{fGains[col * fRows + r]} * Load<int32_t>(fBuffer + r * c + at)) >> 32;
          }
          fMix[col * period + k] = Clamp24(sum) * 256;
        }
      }
    }
    for (uint32_t col = 0; col < fColumns && col < OutputChannels(); ++col) {
      if (fSource[col] < 0 || fPeriodOffset + count > period) continue;
      const int32_t* mix = fMix.data() + fSource[col] * period + fPeriodOffset;
      for (uint32_t k = 0; k < count; ++k) Put(col, frame + k, mix[k], ((w | written) >> col) & 1);
      written |= 1u << col;
    }
  }
  w |= written;
  fPeriodOffset += count;
  fOutputPosition += 4 * count;
  if (fOutputPosition >= c) fOutputPosition -= c;
  const uint32_t half = fOutputPosition < c / 2 ? 1 : 0;
  if (half != Load<uint32_t>(fBlock)) {
    Store<uint32_t>(fBlock + 4, fInputStamp);
    fFirstFrame = false;
    Store<uint32_t>(fBlock, half);
    Store<uint64_t>(fBlock + 8, fReportStamp);
    Store<uint32_t>(fBlock + 16, fReportTime);
    if (fEvent) KeSetEvent(fEvent, 8, FALSE);
  }
  Unlock();
  return w;
}

}  // namespace pcivideo
