// The base of the isochronous reader and writer: a ring of transfers of
// 512 packets each over one caller-supplied buffer, cut into consecutive
// slices of 512 packets' bytes. Each transfer keeps its IRP, its URB (room
// for 512 packet descriptors) and the MDL of its slice; its start frame is
// the stream's next start frame, which advances by the transfer's packets
// in whole frames (64 frames for 512 packets; an output transfer may plan
// fewer).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class USBIsochStream : public PoolObject {
 public:
  static constexpr ULONG kPacketsPerUrb = 512;
  static constexpr ULONG kUrbBytes = 6296;
  static constexpr ULONG kFramesPerUrb = kPacketsPerUrb / 8;

  struct Transfer {
    USBIsochStream* owner;
    PIRP irp;
    PURB urb;
    PMDL mdl;
    uint8_t* slice;
    uint64_t frame;  // the start frame it went out for
    Transfer* next;
  };

  USBIsochStream(const USBIsochStream&) = delete;
  USBIsochStream& operator=(const USBIsochStream&) = delete;
  virtual ~USBIsochStream();

  bool IsValid() const { return fValid; }
  bool IsRunning() const { return __atomic_load_n(&fState, __ATOMIC_SEQ_CST) != 0; }
  uint32_t State() const { return __atomic_load_n(&fState, __ATOMIC_SEQ_CST); }
  uint64_t NextStartFrame() const { return fNextStart; }
  ULONG BytesPerPacket() const { return fBytesPerPacket; }
  uint32_t TransferCount() const { return fCount; }
  Transfer* TransferAt(uint32_t i) const { return i < fCount ? &fTransfers[i] : nullptr; }
  LONG Outstanding() const { return __atomic_load_n(&fOutstanding, __ATOMIC_SEQ_CST); }
  LONG Refused() const { return __atomic_load_n(&fRefused, __ATOMIC_SEQ_CST); }
  // When running: clears running, aborts the pipe, sets stopping and waits
  // for every transfer. Below dispatch level.
  void Stop();

 protected:
  USBIsochStream(PDEVICE_OBJECT lower, USBD_PIPE_HANDLE pipe, uint8_t* buffer, ULONG length, ULONG bytesPerPacket,
                 bool in);
  // Rebuilds the URB header for a submission at the next start frame and
  // sends it; the packets are the caller's. Answers the bus's status.
  NTSTATUS SubmitAt(Transfer* transfer);
  void ResetCounts();
  void DropOutstanding();
  virtual void OnDone(Transfer* transfer, NTSTATUS status) = 0;
  static void Append(Transfer** list, Transfer* t);
  static Transfer* TakeFirst(Transfer** list);

  PDEVICE_OBJECT fLower;
  USBD_PIPE_HANDLE fPipe;
  uint8_t* fBuffer;
  ULONG fLength;
  ULONG fBytesPerPacket;
  ULONG fBytesPerUrb;
  bool fIn;
  uint64_t fNextStart = 0;
  volatile LONG fState = 0;
  volatile LONG fStopping = 0;
  volatile LONG fOutstanding = 1;
  KEVENT fIdle;
  volatile LONG fRefused = 0;
  KSPIN_LOCK fLock = 0;
  Transfer* fTransfers = nullptr;
  uint32_t fCount = 0;
  bool fValid = false;

 private:
  static NTSTATUS Completion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
};
