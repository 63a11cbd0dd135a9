#include "drivers/interface/transports/usb/OutputBufferUSBTavrikmk2.h"

#include <cstring>

namespace {
constexpr uint32_t kFormatFactor = 15;
}

OutputBufferUSBTavrikmk2::OutputBufferUSBTavrikmk2(int32_t g, int32_t framesPerPeriod, int32_t quadletsPerFrame,
                                                   uint32_t inputQuadlets)
    : OutputBuffer(g, framesPerPeriod, quadletsPerFrame, 8),
      fG(static_cast<uint32_t>(g)),
      fFullBytes(static_cast<uint32_t>(g * quadletsPerFrame * 4) + kHeaderBytes),
      fPayload(static_cast<uint32_t>(g * quadletsPerFrame * 4)),
      fInputQuadlets(inputQuadlets),
      fOutputQuadlets(static_cast<uint32_t>(quadletsPerFrame)) {
  // The timecode writer's events go to bytes 4-5 of a frame.
  SetEventFormat(4, 0x1000, 0x2000);
}

NTSTATUS OutputBufferUSBTavrikmk2::Prepare(uint8_t* const* buffers, PDEVICE_OBJECT lower,
                                           USBTavrikmk2Transfer::Callback callback, void* context) {
  for (uint32_t i = 0; i < kTransferBuffers; ++i) {
    fBuffers[i] = buffers ? buffers[i] : nullptr;
    if (!fBuffers[i]) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(fBuffers[i], 0, kTransferBytes);
    fTransfers[i].Index = i;
    // Without a device the buffer only plans (its transfers cannot go out).
    if (lower && !fTransfers[i].Allocate(lower, fBuffers[i], kTransferBytes, kPacketsPerTransfer, callback, context))
      return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

bool OutputBufferUSBTavrikmk2::InFlight() const {
  for (uint32_t i = 0; i < kTransferBuffers; ++i)
    if (fTransfers[i].InFlight()) return true;
  return false;
}

void OutputBufferUSBTavrikmk2::WriteHeader(uint8_t* h, uint32_t payload, uint32_t full, uint8_t tag, bool locked) {
  std::memset(h, 0, kHeaderBytes);
  const uint32_t left = 0x3FF - payload;
  const uint32_t fullLeft = 0x3FF - full;
  h[16] = static_cast<uint8_t>(((fullLeft >> 6) << 4) | ((left >> 6) & 0xF));
  h[17] = static_cast<uint8_t>(left >> 3);
  h[18] = 0x04;
  h[20] = static_cast<uint8_t>(tag << 4 | (locked ? 0x04 : 0));
  h[22] = 0x20;
}

void OutputBufferUSBTavrikmk2::FillInitial() {
  uint8_t* b = fBuffers[0];
  if (!b) return;
  std::memset(b, 0, kTransferBytes);
  for (uint32_t i = 0; i < kPacketsPerTransfer; ++i) {
    fPackets[i] = b + i * kHeaderBytes;
    fLengths[i] = kHeaderBytes;
    WriteHeader(fPackets[i], 0, 0, kFormatTag, false);
  }
  fFirstBuffer = 0;
  fBuffersUsed = 1;
  fUsed[0] = kPacketsPerTransfer;
  fNext = 1;
  fPlanned = kPacketsPerTransfer;
  fDataPackets = 0;
}

bool OutputBufferUSBTavrikmk2::Write(const Slot* slots, uint32_t count, int32_t format, bool locked,
                                     uint32_t header) {
  if (count > kMaxPackets || !fBuffers[0]) return false;
  const uint32_t needed = (count + kPacketsPerTransfer - 1) / kPacketsPerTransfer;
  for (uint32_t j = 0; j < needed; ++j)
    if (fTransfers[(fNext + j) % kTransferBuffers].InFlight()) return false;
  fFirstBuffer = fNext;
  fBuffersUsed = needed;
  fPlanned = count;
  fDataPackets = 0;
  uint32_t offset = 0;
  uint8_t* base = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % kPacketsPerTransfer == 0) {
      // More than 768 packets go on in the next transfer buffer.
      const uint32_t which = (fNext + i / kPacketsPerTransfer) % kTransferBuffers;
      base = fBuffers[which];
      fUsed[i / kPacketsPerTransfer] = 0;
      offset = 0;
    }
    uint8_t* p = base + offset;
    const bool data = slots[i].data;
    const uint32_t length = data ? fFullBytes : kHeaderBytes;
    std::memset(p, 0, length);
    uint8_t tag = data ? kDataTag : kEmptyTag;
    if (static_cast<int32_t>(i) == format) tag = kFormatTag;
    WriteHeader(p, data ? fPayload : 0, data ? fPayload : 0, tag, locked);
    if (static_cast<int32_t>(i) == format) {
      const uint32_t in = fInputQuadlets * kFormatFactor * 2 + 1;
      const uint32_t out = fOutputQuadlets * kFormatFactor * 2;
      p[18] |= static_cast<uint8_t>((in >> 8) & 3);
      p[19] = static_cast<uint8_t>(in);
      p[20] |= static_cast<uint8_t>((out >> 8) & 3);
      p[21] = static_cast<uint8_t>(out);
    }
    if (slots[i].marker) p[22] |= 0x80;
    if (i == 0) {
      p[22] |= static_cast<uint8_t>(0x10 | ((header >> 8) & 0xF));
      p[23] = static_cast<uint8_t>(header);
    }
    fPackets[i] = p;
    fLengths[i] = length;
    if (data) fFrames[fDataPackets++] = p + kHeaderBytes;
    offset += length;
    ++fUsed[i / kPacketsPerTransfer];
  }
  fNext = (fNext + needed) % kTransferBuffers;
  return true;
}

uint32_t OutputBufferUSBTavrikmk2::Submit(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t* frame,
                                         volatile LONG* inFlight) {
  uint32_t submitted = 0;
  uint32_t packet = 0;
  for (uint32_t j = 0; j < fBuffersUsed; ++j) {
    USBTavrikmk2Transfer& t = fTransfers[(fFirstBuffer + j) % kTransferBuffers];
    const uint32_t n = fUsed[j];
    for (uint32_t i = 0; i < n; ++i) {
      t.Packet(i).Offset = static_cast<ULONG>(fPackets[packet + i] - t.Buffer());
      t.Packet(i).Length = fLengths[packet + i];
      t.Packet(i).Status = 0;
    }
    const uint64_t at = *frame;
    *frame += n / 8;
    packet += n;
    InterlockedIncrement(inFlight);
    const NTSTATUS status = t.Submit(pipe, guard, at, n, false);
    if (status == STATUS_DELETE_PENDING || status == STATUS_INVALID_DEVICE_REQUEST) {
      // Never sent: no completion comes for it.
      InterlockedDecrement(inFlight);
      if (status == STATUS_DELETE_PENDING) break;
      continue;
    }
    if (NT_SUCCESS(status)) ++submitted;
  }
  return submitted;
}

uint8_t* OutputBufferUSBTavrikmk2::FrameData(int32_t k) {
  return k >= 0 && static_cast<uint32_t>(k) < fDataPackets ? fFrames[k] : nullptr;
}
