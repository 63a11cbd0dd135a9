#include "drivers/video/pci/PCIVideoUserClient.h"

#include <cstring>

#include "drivers/video/pci/CallerMemory.h"
#include "drivers/video/pci/PCIVideoDevice.h"

namespace pcivideo {

namespace {

struct MethodSizes {
  uint32_t selector, input, output;
};

constexpr MethodSizes kSizes[] = {
    {kPCIVideoMethodMapBuffer, 20, 4},       {kPCIVideoMethodUnmapBuffer, 1, 4},
    {kPCIVideoMethodStartVideo, 16, 8},      {kPCIVideoMethodStopVideo, 1, 4},
    {kPCIVideoMethodSendTimecode, 12, 4},    {kPCIVideoMethodSetVideoActive, 4, 4},
    {kPCIVideoMethodGetDeviceStatus, 1, 8},  {kPCIVideoMethodReadQuadlets, 4, 20},
    {kPCIVideoMethodWriteQuadlets, 20, 4},   {kPCIVideoMethodSetIsochPriority, 260, 8},
    {kPCIVideoMethodGetVideoClientName, 1, 260}, {kPCIVideoMethodWaitForNthFrame, 8, 4},
    {kPCIVideoMethodSetProperty, 8, 4},      {kPCIVideoMethodGetProperty, 4, 8},
    {kPCIVideoMethodGetFrameTimeInfo, 1, 20}, {kPCIVideoMethodSend9Pin, 9, 4},
    {kPCIVideoMethodReceive9Pin, 1, 136},
};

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

}  // namespace

bool PCIVideoUserClient::Sizes(uint32_t selector, uint32_t* input, uint32_t* output) {
  for (const MethodSizes& s : kSizes)
    if (s.selector == selector) {
      *input = s.input;
      *output = s.output;
      return true;
    }
  return false;
}

NTSTATUS PCIVideoUserClient::ExternalMethod(uint32_t selector, uint64_t input, uint32_t inputSize, uint64_t output,
                                            uint32_t outputSize) {
  uint32_t wantIn = 0, wantOut = 0;
  if (!Sizes(selector, &wantIn, &wantOut) || inputSize != wantIn || outputSize != wantOut || !input || !output)
    return STATUS_INVALID_PARAMETER;
  const KPROCESSOR_MODE mode = ExGetPreviousMode();
  uint8_t in[260] = {};
  uint8_t out[260] = {};
  ReadCaller(in, input, inputSize, mode);
  const NTSTATUS status = Device() ? Run(selector, in, out, input, mode) : STATUS_UNSUCCESSFUL;
  Store<int32_t>(out, status);
  // A failed method answers its status only.
  WriteCaller(output, out, NT_SUCCESS(status) ? outputSize : 4, mode);
  return status;
}

NTSTATUS PCIVideoUserClient::Run(uint32_t selector, const uint8_t* in, uint8_t* out, uint64_t, KPROCESSOR_MODE mode) {
  PCIVideoDevice* d = Device();
  switch (selector) {
    case kPCIVideoMethodMapBuffer:
      return d->MapVideoBuffer(this, Load<uint64_t>(in), Load<uint64_t>(in + 8), Load<uint32_t>(in + 16) != 0, mode);
    case kPCIVideoMethodUnmapBuffer:
      return d->UnmapVideoBuffer(this);
    case kPCIVideoMethodStartVideo: {
      uint32_t notReady = 0;
      const NTSTATUS status =
          d->StartVideo(this, Load<uint32_t>(in), Load<uint32_t>(in + 4), Load<uint64_t>(in + 8), mode, &notReady);
      Store<uint32_t>(out + 4, notReady);
      return status;
    }
    case kPCIVideoMethodStopVideo:
      return d->StopVideoDMA(this);
    case kPCIVideoMethodSendTimecode:
      return d->SendTimecode(this, Load<uint32_t>(in), Load<uint32_t>(in + 4), Load<uint32_t>(in + 8));
    case kPCIVideoMethodSetVideoActive:
      return d->SetVideoActive(this, Load<uint32_t>(in) != 0);
    case kPCIVideoMethodGetDeviceStatus: {
      uint32_t status = 0;
      const NTSTATUS result = d->GetDeviceStatus(this, &status);
      Store<uint32_t>(out + 4, status);
      return result;
    }
    case kPCIVideoMethodReadQuadlets: {
      uint32_t values[4] = {};
      const NTSTATUS status = d->ReadConfigQuadlets(Load<uint32_t>(in), true, values);
      std::memcpy(out + 4, values, 16);
      return status;
    }
    case kPCIVideoMethodWriteQuadlets: {
      uint32_t values[4];
      std::memcpy(values, in + 4, 16);
      return d->WriteConfigQuadlets(this, Load<uint32_t>(in), values, true);
    }
    case kPCIVideoMethodSetIsochPriority: {
      char16_t name[PCIVideoDevice::kNameUnits];
      std::memcpy(name, in + 4, sizeof name);
      // The 128th unit stands for the terminating NUL.
      name[PCIVideoDevice::kNameUnits - 1] = 0;
      uint32_t outcome = 0;
      const NTSTATUS status = d->SetIsochPriority(this, Load<uint32_t>(in), name, &outcome);
      Store<uint32_t>(out + 4, outcome);
      return status;
    }
    case kPCIVideoMethodGetVideoClientName: {
      char16_t name[PCIVideoDevice::kNameUnits] = {};
      const NTSTATUS status = d->GetVideoClientName(name);
      std::memcpy(out + 4, name, sizeof name);
      return status;
    }
    case kPCIVideoMethodWaitForNthFrame:
      return d->WaitForNthFrame(this, Load<uint32_t>(in), Load<uint32_t>(in + 4));
    case kPCIVideoMethodSetProperty:
      return SetProperty(Load<uint32_t>(in), Load<uint32_t>(in + 4));
    case kPCIVideoMethodGetProperty: {
      uint32_t value = 0;
      const NTSTATUS status = GetProperty(Load<uint32_t>(in), &value);
      Store<uint32_t>(out + 4, value);
      return status;
    }
    case kPCIVideoMethodGetFrameTimeInfo: {
      uint32_t frame = 0;
      uint64_t time = 0;
      uint8_t valid = 0;
      const NTSTATUS status = d->GetFrameTimeInfo(&frame, &time, &valid);
      Store<uint32_t>(out + 4, frame);
      Store<uint64_t>(out + 8, time);
      out[16] = valid;
      return status;
    }
    case kPCIVideoMethodSend9Pin: {
      const uint8_t count = in[0];
      if (count > 7) return STATUS_INVALID_PARAMETER;
      uint8_t bytes[8] = {count};
      std::memcpy(bytes + 1, in + 1, count);
      uint64_t message;
      std::memcpy(&message, bytes, 8);
      return d->QueueSerialMessage(message, 1, in[8] ? 1 : 0);
    }
    case kPCIVideoMethodReceive9Pin: {
      uint32_t count = 0;
      const NTSTATUS status = d->Receive9Pin(out + 8, &count);
      Store<uint32_t>(out + 4, count);
      return status;
    }
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS PCIVideoUserClient::SetProperty(uint32_t, uint32_t) { return STATUS_INVALID_PARAMETER; }

NTSTATUS PCIVideoUserClient::GetProperty(uint32_t key, uint32_t* value) {
  if (!Device()) return STATUS_UNSUCCESSFUL;
  if (key == 12) {
    *value = 0x00040000;
    return STATUS_SUCCESS;
  }
  if (key == 13) {
    *value = 533894;
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

}  // namespace pcivideo
