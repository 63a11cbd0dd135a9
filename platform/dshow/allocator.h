// Media samples and the memory allocator that pins deliver through: a
// fixed pool of buffers agreed on between an output pin and its peer, and
// a GetBuffer that waits while every buffer is downstream. A sample goes
// back to the pool when its last reference is released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/dshow/mediatypes.h"

#define VFW_E_NOT_COMMITTED (static_cast<HRESULT>(0x80040211u))
#define VFW_E_SIZENOTSET (static_cast<HRESULT>(0x80040212u))
#define VFW_E_BUFFERS_OUTSTANDING (static_cast<HRESULT>(0x80040215u))
#define VFW_E_BADALIGN (static_cast<HRESULT>(0x8004020Eu))
#define VFW_E_SAMPLE_TIME_NOT_SET (static_cast<HRESULT>(0x80040249u))
#define VFW_E_ALREADY_COMMITTED (static_cast<HRESULT>(0x8004020Fu))
#define VFW_E_BUFFER_OVERFLOW (static_cast<HRESULT>(0x80040216u))
#define VFW_E_TIMEOUT (static_cast<HRESULT>(0x8004022Eu))
#define VFW_S_NO_STOP_TIME (static_cast<HRESULT>(0x00040270))
#define AM_GBF_NOWAIT 4

struct ALLOCATOR_PROPERTIES {
  long cBuffers;
  long cbBuffer;
  long cbAlign;
  long cbPrefix;
};

inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct IMediaSample : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) = 0;
  virtual long STDMETHODCALLTYPE GetSize() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL sync) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) = 0;
  virtual long STDMETHODCALLTYPE GetActualDataLength() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) = 0;

 protected:
  ~IMediaSample() = default;
};

struct IMemAllocator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
  virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                              DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) = 0;

 protected:
  ~IMemAllocator() = default;
};

class CMemAllocator;

class CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size);
  virtual ~CMediaSample() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // The last release hands the sample back to its allocator.
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  long STDMETHODCALLTYPE GetSize() override { return fSize; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return fSync ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL sync) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return fPreroll ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
  long STDMETHODCALLTYPE GetActualDataLength() override { return fActual; }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;

 private:
  friend class CMemAllocator;
  CMemAllocator* fAllocator;
  BYTE* fBuffer;
  long fSize;
  long fActual;
  // The pin that delivers and the thread that writes release it apart.
  std::atomic<ULONG> fReferences{0};
  bool fTimeSet = false;
  bool fStopSet = false;
  REFERENCE_TIME fStart = 0;
  REFERENCE_TIME fStop = 0;
  bool fSync = false;
  bool fPreroll = false;
};

// Counted like a COM object: created with one reference.
class CMemAllocator final : public IMemAllocator {
 public:
  CMemAllocator();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // The request's count and size are taken (alignment a power of two,
  // prefix kept); changes are refused while committed with buffers out.
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  // Wakes every waiting GetBuffer, which then fails.
  HRESULT STDMETHODCALLTYPE Decommit() override;
  // Waits for a free buffer unless AM_GBF_NOWAIT; times, flags reset.
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;
  long FreeCount();

 private:
  ~CMemAllocator();
  void FreeBuffers();

  ULONG fReferences = 1;
  std::mutex fMutex;
  std::condition_variable fFreed;
  ALLOCATOR_PROPERTIES fProps{};
  bool fPropsSet = false;
  bool fCommitted = false;
  std::vector<BYTE*> fMemory;
  std::vector<CMediaSample*> fSamples;
  std::vector<CMediaSample*> fFree;
};
