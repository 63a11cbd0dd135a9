// The base classes filters and pins are written on: a critical section and
// its scoped lock, the non-delegating unknown, a filter whose state moves
// its pins (pause commits their allocators, stop decommits them), a pin
// that negotiates its media type with its peer, an output pin that agrees
// on an allocator with the input pin it feeds and delivers through it, and
// the stream-control mixin. Objects are not aggregated: every class object
// here refuses an outer unknown.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/dshow/graph.h"

// The base classes live in the layer's namespace: the port class layer has a
// CUnknown and an INonDelegatingUnknown of its own, and a program that links
// a filter beside a kernel streaming driver must keep both.
namespace platform::dshow {

class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { fMutex.lock(); }
  void Unlock() { fMutex.unlock(); }

 private:
  std::recursive_mutex fMutex;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : fLock(lock) { fLock->Lock(); }
  ~CAutoLock() { fLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* fLock;
};

struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Hands out `unknown` with a reference added.
HRESULT GetInterface(IUnknown* unknown, void** object);

// Created with no reference: the creator adds the first.
class CUnknown : public INonDelegatingUnknown {
 public:
  explicit CUnknown(const char* objectName);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  // Answers nothing: each class hands out its own interfaces, IUnknown
  // among them.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  // The last release deletes the object.
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
  const char* ObjectName() const { return fObjectName; }

 private:
  const char* fObjectName;
  std::atomic<long> fReferences{0};
};

// The IUnknown of a class that derives interfaces: each goes to the
// non-delegating side.
#define DECLARE_IUNKNOWN                                                                 \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {        \
    return NonDelegatingQueryInterface(iid, object);                                     \
  }                                                                                      \
  ULONG STDMETHODCALLTYPE AddRef() override { return NonDelegatingAddRef(); }            \
  ULONG STDMETHODCALLTYPE Release() override { return NonDelegatingRelease(); }

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // Stop makes every connected pin inactive, pause from stopped makes them
  // active (a pin that cannot be leaves the filter stopped), run from
  // stopped pauses first.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  // The graph holds the filter, not the other way round.
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
  // Only filters with setup data can be registered.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual const void* GetSetupData() { return nullptr; }

  // Reports an event to the graph's event sink, if the graph has one.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  bool IsStopped() const { return fState == State_Stopped; }
  bool IsActive() const { return fState != State_Stopped; }
  FILTER_STATE State() const { return fState; }
  IFilterGraph* GetFilterGraph() const { return fGraph; }
  CCritSec* FilterLock() const { return fLock; }

 protected:
  std::atomic<FILTER_STATE> fState{State_Stopped};
  CCritSec* fLock;
  CLSID fClsid;
  IFilterGraph* fGraph = nullptr;
  IMediaEventSink* fSink = nullptr;
  std::u16string fName;
  REFERENCE_TIME fStart = 0;
  IReferenceClock* fClock = nullptr;
};

class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name,
           PIN_DIRECTION direction);
  ~CBasePin() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
  // A pin lives as long as its filter: its references are the filter's.
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // With a full type, that type or nothing; otherwise the first of the
  // pin's own types (matching the partial type's major type) that both
  // pins accept.
  HRESULT STDMETHODCALLTYPE Connect(IPin* receive, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // The pin's preferred types from 0 on; VFW_S_NO_MORE_ITEMS past them.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  virtual HRESULT SetMediaType(const CMediaType* type);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receive);
  // The filter's state changes.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);

  bool IsConnected() const { return fConnected != nullptr; }
  IPin* GetConnected() const { return fConnected; }
  bool IsStopped() const { return fFilter->IsStopped(); }
  const CMediaType& CurrentMediaType() const { return fMediaType; }
  const std::u16string& Name() const { return fName; }
  CBaseFilter* Filter() const { return fFilter; }

 protected:
  HRESULT AttemptConnection(IPin* receive, const CMediaType* type);

  CBaseFilter* fFilter;
  CCritSec* fLock;
  std::u16string fName;
  PIN_DIRECTION fDirection;
  IPin* fConnected = nullptr;
  CMediaType fMediaType;
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name);
  ~CBaseOutputPin() override;

  // The peer must take samples.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  // The peer's allocator when it offers one that takes the pin's
  // DecideBufferSize, else a memory allocator of the pin's own.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  virtual HRESULT InitAllocator(IMemAllocator** allocator);
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // Waits for a free buffer while every buffer is downstream; fails once
  // the allocator is decommitted or when there is none.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  IMemAllocator* Allocator() const { return fAllocator; }

 protected:
  IMemAllocator* fAllocator = nullptr;
  IMemInputPin* fInputPin = nullptr;
};

// Stream control as pins answer it: start and stop times with their
// cookies, kept for whoever asks.
class CBaseStreamControl : public IAMStreamControl {
 public:
  CBaseStreamControl();
  // Null starts at once; MAXLONGLONG cancels the start.
  HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
  // Null stops at once; MAXLONGLONG cancels the stop.
  HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

 protected:
  ~CBaseStreamControl() = default;

 private:
  std::mutex fMutex;
  AM_STREAM_INFO fInfo{};
};

}  // namespace platform::dshow

// The names filters are written with. CUnknown and INonDelegatingUnknown stay
// inside: they are the names the port class layer uses too.
using platform::dshow::CAutoLock;
using platform::dshow::CBaseFilter;
using platform::dshow::CBaseOutputPin;
using platform::dshow::CBasePin;
using platform::dshow::CBaseStreamControl;
using platform::dshow::CCritSec;
using platform::dshow::GetInterface;
