#include "plugins/avid/VideoBuffer.h"

#include <new>

#include "platform/win32/sync.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInVideoBuffer";

}  // namespace

VideoBuffer::VideoBuffer(Client* client, uint32_t width, uint32_t height, uint32_t bitDepth)
    : fClient(client), fWidth(width), fHeight(height), fBitDepth(bitDepth) {}

VideoBuffer::~VideoBuffer() = default;

ACFRESULT VideoBuffer::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == acf::kIID_IVideo_Buffer) && !(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = static_cast<acf::IVideo_Buffer*>(this);
  AddRef();
  return acf::kOK;
}

uint32_t VideoBuffer::AddRef() { return static_cast<uint32_t>(InterlockedIncrement(&fRefs)); }

uint32_t VideoBuffer::Release() {
  const LONG left = InterlockedDecrement(&fRefs);
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

ACFRESULT VideoBuffer::NotImplemented(int line) {
  return ReportError(acf::kNotImplemented, kSource, line, "Error Code: ACF_E_NOTIMPL");
}

ACFRESULT VideoBuffer::Method1() { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::Method2() { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::Method7() { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::Method9() { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::SetTime(uint64_t) { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::Method11() { return NotImplemented(__LINE__); }
ACFRESULT VideoBuffer::Method15() { return NotImplemented(__LINE__); }

ACFRESULT VideoBuffer::GetBlockSize(uint64_t* size) {
  if (!fBlock) return acf::kUnexpected;
  if (size) *size = fSize;
  return acf::kOK;
}

ACFRESULT VideoBuffer::Allocate(uint64_t size) {
  if (fBlock) return acf::kUnexpected;
  fBlock.reset(new (std::nothrow) uint8_t[size + 63]);
  if (!fBlock) return acf::kOutOfMemory;
  const uintptr_t start = reinterpret_cast<uintptr_t>(fBlock.get());
  fAligned = fBlock.get() + ((64 - start % 64) % 64);
  fSize = size;
  return acf::kOK;
}

ACFRESULT VideoBuffer::GetData(void** data) {
  if (!data) return acf::kPointer;
  *data = fAligned;
  return acf::kOK;
}

ACFRESULT VideoBuffer::SetState(int32_t state) {
  if ((state == acf::kBufferDone || state == acf::kBufferFlushed || state == acf::kBufferFailed) && fClient)
    fClient->BufferReturned(this);
  return acf::kOK;
}

ACFRESULT VideoBuffer::GetDataOffset(uint32_t* offset) {
  if (offset) *offset = 0;
  return acf::kOK;
}

ACFRESULT VideoBuffer::GetSize(uint32_t* size) {
  if (size) *size = static_cast<uint32_t>(fSize);
  return acf::kOK;
}

ACFRESULT VideoBuffer::GetBitDepth(uint32_t* depth) {
  if (depth) *depth = fBitDepth;
  return acf::kOK;
}

ACFRESULT VideoBuffer::GetDimensions(uint32_t* width, uint32_t* height) {
  if (width) *width = fWidth;
  if (height) *height = fHeight;
  return acf::kOK;
}

}  // namespace AvidPlugIn
