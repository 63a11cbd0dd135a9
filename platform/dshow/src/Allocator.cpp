#include "platform/dshow/allocator.h"

#include <cstdlib>
#include <cstring>

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : fAllocator(allocator), fBuffer(buffer), fSize(size), fActual(size) {}

HRESULT CMediaSample::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *object = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++fReferences; }

ULONG CMediaSample::Release() {
  ULONG left = --fReferences;
  if (left == 0) fAllocator->ReleaseBuffer(this);
  return left;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = fBuffer;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!fTimeSet) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = fStart;
  // A sample with a start alone answers its stop as one unit later.
  *stop = fStopSet ? fStop : fStart + 1;
  return fStopSet ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  fTimeSet = start != nullptr;
  fStopSet = fTimeSet && stop != nullptr;
  fStart = start ? *start : 0;
  fStop = stop ? *stop : 0;
  return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
  fSync = sync != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetPreroll(BOOL preroll) {
  fPreroll = preroll != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(long length) {
  if (length < 0 || length > fSize) return VFW_E_BUFFER_OVERFLOW;
  fActual = length;
  return S_OK;
}

CMemAllocator::CMemAllocator() = default;

CMemAllocator::~CMemAllocator() { FreeBuffers(); }

HRESULT CMemAllocator::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
    *object = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CMemAllocator::AddRef() {
  std::lock_guard<std::mutex> lock(fMutex);
  return ++fReferences;
}

ULONG CMemAllocator::Release() {
  ULONG left;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    left = --fReferences;
  }
  if (left == 0) delete this;
  return left;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> lock(fMutex);
  if (fCommitted) return VFW_E_ALREADY_COMMITTED;
  if (fSamples.size() != fFree.size()) return VFW_E_BUFFERS_OUTSTANDING;
  long align = request->cbAlign ? request->cbAlign : 1;
  if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cbPrefix < 0) return E_INVALIDARG;
  fProps = *request;
  fProps.cbAlign = align;
  fPropsSet = true;
  *actual = fProps;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> lock(fMutex);
  *props = fProps;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> lock(fMutex);
  if (!fPropsSet) return VFW_E_SIZENOTSET;
  if (fCommitted) return S_OK;
  if (fSamples.empty()) {
    for (long i = 0; i < fProps.cBuffers; ++i) {
      size_t bytes = size_t(fProps.cbPrefix) + size_t(fProps.cbBuffer) + size_t(fProps.cbAlign);
      BYTE* memory = static_cast<BYTE*>(std::calloc(1, bytes));
      if (!memory) {
        FreeBuffers();
        return E_OUTOFMEMORY;
      }
      fMemory.push_back(memory);
      uintptr_t data = (reinterpret_cast<uintptr_t>(memory) + uintptr_t(fProps.cbPrefix) + uintptr_t(fProps.cbAlign) - 1) &
                       ~uintptr_t(fProps.cbAlign - 1);
      auto* sample = new CMediaSample(this, reinterpret_cast<BYTE*>(data), fProps.cbBuffer);
      fSamples.push_back(sample);
      fFree.push_back(sample);
    }
  }
  fCommitted = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCommitted = false;
  }
  fFreed.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::mutex> lock(fMutex);
  if (!fCommitted) return VFW_E_NOT_COMMITTED;
  if (fFree.empty()) {
    if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    fFreed.wait(lock, [&] { return !fFree.empty() || !fCommitted; });
    if (!fCommitted) return VFW_E_NOT_COMMITTED;
  }
  CMediaSample* s = fFree.back();
  fFree.pop_back();
  s->fReferences = 1;
  s->fTimeSet = s->fStopSet = s->fSync = s->fPreroll = false;
  s->fActual = s->fSize;
  ++fReferences;  // a sample out keeps its allocator
  *sample = s;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fFree.push_back(static_cast<CMediaSample*>(sample));
  }
  fFreed.notify_one();
  Release();
  return S_OK;
}

long CMemAllocator::FreeCount() {
  std::lock_guard<std::mutex> lock(fMutex);
  return long(fFree.size());
}

void CMemAllocator::FreeBuffers() {
  for (CMediaSample* s : fSamples) delete s;
  for (BYTE* m : fMemory) std::free(m);
  fSamples.clear();
  fFree.clear();
  fMemory.clear();
}
