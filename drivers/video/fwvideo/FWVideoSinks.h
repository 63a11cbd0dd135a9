// Where a session's notifications go: a user session's ring, mapped into
// the client's process and signalled through the client's event, or a
// kernel session's notification function.
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/wdm/wdm.h"

class DriverApiSession;

class FWVideoSink : public FWVideoObject {
 public:
  virtual ~FWVideoSink() = default;
  virtual bool Post(ULONG type, const void* payload, ULONG length, UCHAR flag) = 0;
};

class FWVideoRingSink final : public FWVideoSink {
 public:
  // `header`: the session header mapped in system space. Null when the
  // ring or its event could not be had.
  static FWVideoRingSink* Create(UCHAR* header, KPROCESSOR_MODE mode);
  ~FWVideoRingSink() override;
  bool Post(ULONG type, const void* payload, ULONG length, UCHAR flag) override;

  UCHAR* Ring() const { return fRing; }
  PVOID UserRing() const { return fUserRing; }

 private:
  explicit FWVideoRingSink(UCHAR* header) : fHeader(header) { KeInitializeSpinLock(&fLock); }
  bool Init(KPROCESSOR_MODE mode);

  UCHAR* fHeader;
  UCHAR* fRing = nullptr;
  PMDL fRingMdl = nullptr;
  PVOID fUserRing = nullptr;
  PKEVENT fEvent = nullptr;
  KSPIN_LOCK fLock;
};

class FWVideoCallbackSink final : public FWVideoSink {
 public:
  using Function = void (*)(void* header, ULONG type, const void* payload, ULONG length);
  explicit FWVideoCallbackSink(UCHAR* header) : fHeader(header) {}
  bool Post(ULONG type, const void* payload, ULONG length, UCHAR flag) override;

 private:
  UCHAR* fHeader;
};
