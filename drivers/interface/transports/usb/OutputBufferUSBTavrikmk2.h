// One of the two output buffers of the second-generation output program:
// three 768-packet transfer buffers (from the provider), each with its
// own isochronous OUT transfer, and the packets of the last plan written
// into them: every packet a 24-byte header, a data packet then g frames.
//
// Header: bytes 0-15 zero; 16 (((0x3FF - F) >> 6) << 4) | (((0x3FF - P)
// >> 6) & 0xF) and 17 (0x3FF - P) >> 3 for the payload P (F the payload
// of a full packet on data packets, else 0); 18 bit 2, with the input
// format value's high bits in bits 0-1 and its low byte in 19 on the
// format packet; 20 the tag in bits 4-7 (0xD data, 0xE empty, 0xC
// format), bit 2 locked, the output format value's high bits in bits 0-1
// and its low byte in 21 on the format packet; 22 bit 5, bit 7 the period
// marker, bit 4 and bits 0-3 with 23 the frame-duration header v - 1.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/usb/USBTavrikmk2Transfer.h"

class OutputBufferUSBTavrikmk2 final : public OutputBuffer {
 public:
  static constexpr uint32_t kTransferBuffers = 3;
  static constexpr uint32_t kTransferBytes = 0xC0000;
  static constexpr uint32_t kPacketsPerTransfer = 768;
  static constexpr uint32_t kMaxPackets = 1536;
  static constexpr uint32_t kHeaderBytes = 24;
  static constexpr uint8_t kDataTag = 0xD;
  static constexpr uint8_t kEmptyTag = 0xE;
  static constexpr uint8_t kFormatTag = 0xC;

  // One microframe of a plan.
  struct Slot {
    bool data;
    bool marker;
  };

  OutputBufferUSBTavrikmk2(int32_t framesPerPacket, int32_t framesPerPeriod, int32_t quadletsPerFrame,
                           uint32_t inputQuadlets);
  ~OutputBufferUSBTavrikmk2() override = default;

  // Takes the provider's three buffers and allocates their transfers;
  // STATUS_INSUFFICIENT_RESOURCES when one is missing.
  NTSTATUS Prepare(uint8_t* const* buffers, PDEVICE_OBJECT lower, USBTavrikmk2Transfer::Callback callback,
                   void* context);
  // The 768 empty packets (tag 0xC) of the start into the first transfer buffer.
  void FillInitial();
  // Writes a plan's packets from the transfer buffer after the one used
  // last (one in flight is not written: false). `format` is the format
  // packet's index (-1 for none); `durationHeader` v - 1 for the first
  // packet.
  bool Write(const Slot* slots, uint32_t count, int32_t format, bool locked, uint32_t durationHeader);
  // Submits the transfers of the last Write (or of FillInitial) at the
  // frame, advancing it by packets / 8; each one sent counts in
  // `inFlight` until its completion. The number submitted; a removal
  // stops the rest.
  uint32_t Submit(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t* frame, volatile LONG* inFlight);
  // The frame-duration header the next writes carry.
  void SetDurationHeader(uint32_t header) { fDurationHeader = header; }

  // ---- OutputBuffer ----
  // The first frame of the k-th data packet of the last plan.
  uint8_t* FrameData(int32_t k) override;
  uint32_t DataPackets() const { return fDataPackets; }
  uint32_t PlannedPackets() const { return fPlanned; }
  uint32_t FullBytes() const { return fFullBytes; }
  uint8_t* PacketAt(uint32_t i) const { return i < fPlanned ? fPackets[i] : nullptr; }
  uint32_t PacketLength(uint32_t i) const { return i < fPlanned ? fLengths[i] : 0; }
  bool InFlight() const;
  static void WriteHeader(uint8_t* header, uint32_t payload, uint32_t full, uint8_t tag, bool locked);

 private:
  uint8_t* fBuffers[kTransferBuffers] = {};
  USBTavrikmk2Transfer fTransfers[kTransferBuffers];
  uint32_t fG;
  uint32_t fFullBytes;
  uint32_t fPayload;
  uint32_t fInputQuadlets;
  uint32_t fOutputQuadlets;
  uint32_t fDurationHeader = 0;
  // The last plan: per transfer buffer used, its packets.
  uint32_t fFirstBuffer = 0;
  uint32_t fBuffersUsed = 0;
  uint32_t fUsed[kTransferBuffers] = {};
  uint32_t fNext = 0;
  uint32_t fPlanned = 0;
  uint32_t fDataPackets = 0;
  uint8_t* fPackets[kMaxPackets] = {};
  uint32_t fLengths[kMaxPackets] = {};
  uint8_t* fFrames[kMaxPackets] = {};
};
