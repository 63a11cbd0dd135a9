// The Avid host's frame buffers as its plug-in meets them: a picture of a
// width, height and bit depth in a block of bytes (the picture may sit
// after a leading offset), the state the plug-in gives it and the time it
// stamps on a captured frame. Numbered pictures make a played or captured
// sequence checkable frame by frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/hosts/avid/ACFInterfaces.h"

namespace avidhost {

class HostVideoBuffer final : public acf::IVideo_Buffer {
 public:
  // A block of `bytes` (0: exactly the picture's bytes) after `offset`
  // leading bytes; one reference for the caller.
  HostVideoBuffer(uint32_t width, uint32_t height, uint32_t bitDepth, uint32_t bytes = 0, uint32_t offset = 0);

  // The picture's bytes: 2 per pixel for 8 bits, 128 per 48 pixels for 10.
  static uint32_t PictureBytes(uint32_t width, uint32_t height, uint32_t bitDepth);

  acf::ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return ++fRefs; }
  uint32_t Release() override;

  acf::ACFRESULT Method1() override { return acf::kNotImplemented; }
  acf::ACFRESULT Method2() override { return acf::kNotImplemented; }
  acf::ACFRESULT GetBlockSize(uint64_t* size) override;
  acf::ACFRESULT Allocate(uint64_t) override { return acf::kNotImplemented; }
  acf::ACFRESULT GetData(void** data) override;
  acf::ACFRESULT Method6() override { return acf::kOK; }
  acf::ACFRESULT Method7() override { return acf::kNotImplemented; }
  acf::ACFRESULT SetState(int32_t state) override;
  acf::ACFRESULT Method9() override { return acf::kNotImplemented; }
  acf::ACFRESULT SetTime(uint64_t time) override;
  acf::ACFRESULT Method11() override { return acf::kNotImplemented; }
  acf::ACFRESULT GetDataOffset(uint32_t* offset) override;
  acf::ACFRESULT GetSize(uint32_t* size) override;
  acf::ACFRESULT GetBitDepth(uint32_t* depth) override;
  acf::ACFRESULT Method15() override { return acf::kNotImplemented; }
  acf::ACFRESULT GetDimensions(uint32_t* width, uint32_t* height) override;

  // Writes the number into every 32-bit word of the picture (playback).
  void Number(uint32_t number);
  // The picture's bytes (after the offset).
  uint8_t* Picture() { return fBlock.data() + fOffset; }
  uint32_t Bytes() const { return static_cast<uint32_t>(fBlock.size()) - fOffset; }
  int32_t State();
  // Every state given, in order.
  std::vector<int32_t> States();
  uint64_t Time();
  uint32_t Refs() const { return fRefs; }

 private:
  std::atomic<uint32_t> fRefs{1};
  uint32_t fWidth, fHeight, fBitDepth, fOffset;
  std::vector<uint8_t> fBlock;
  std::mutex fMutex;
  std::vector<int32_t> fStates;
  uint64_t fTime = 0;
};

}  // namespace avidhost
