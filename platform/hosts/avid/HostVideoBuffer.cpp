#include "platform/hosts/avid/HostVideoBuffer.h"

#include <cstring>

namespace avidhost {

uint32_t HostVideoBuffer::PictureBytes(uint32_t width, uint32_t height, uint32_t bitDepth) {
  return bitDepth == 10 ? height * ((width + 47) / 48) * 128 : height * width * 2;
}

HostVideoBuffer::HostVideoBuffer(uint32_t width, uint32_t height, uint32_t bitDepth, uint32_t bytes, uint32_t offset)
    : fWidth(width), fHeight(height), fBitDepth(bitDepth), fOffset(offset) {
  fBlock.assign(static_cast<size_t>(offset) + (bytes ? bytes : PictureBytes(width, height, bitDepth)), 0);
}

acf::ACFRESULT HostVideoBuffer::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == acf::kIID_IVideo_Buffer) && !(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = static_cast<acf::IVideo_Buffer*>(this);
  AddRef();
  return acf::kOK;
}

uint32_t HostVideoBuffer::Release() {
  const uint32_t left = --fRefs;
  if (left == 0) delete this;
  return left;
}

acf::ACFRESULT HostVideoBuffer::GetBlockSize(uint64_t* size) {
  if (!size) return acf::kPointer;
  *size = fBlock.size();
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::GetData(void** data) {
  if (!data) return acf::kPointer;
  *data = fBlock.data();
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::SetState(int32_t state) {
  std::lock_guard<std::mutex> lock(fMutex);
  fStates.push_back(state);
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::SetTime(uint64_t time) {
  std::lock_guard<std::mutex> lock(fMutex);
  fTime = time;
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::GetDataOffset(uint32_t* offset) {
  if (!offset) return acf::kPointer;
  *offset = fOffset;
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::GetSize(uint32_t* size) {
  if (!size) return acf::kPointer;
  *size = Bytes();
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::GetBitDepth(uint32_t* depth) {
  if (!depth) return acf::kPointer;
  *depth = fBitDepth;
  return acf::kOK;
}

acf::ACFRESULT HostVideoBuffer::GetDimensions(uint32_t* width, uint32_t* height) {
  if (width) *width = fWidth;
  if (height) *height = fHeight;
  return acf::kOK;
}

void HostVideoBuffer::Number(uint32_t number) {
  uint8_t* picture = Picture();
  for (uint32_t i = 0; i + 4 <= Bytes(); i += 4) std::memcpy(picture + i, &number, 4);
}

int32_t HostVideoBuffer::State() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fStates.empty() ? 0 : fStates.back();
}

std::vector<int32_t> HostVideoBuffer::States() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fStates;
}

uint64_t HostVideoBuffer::Time() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fTime;
}

}  // namespace avidhost
