// The plug-in's own frame buffer, for playback frames converted to the
// device's format: a 64-byte aligned block, handed back to its client when
// the hardware queue is done with it, flushed it or failed it.
#pragma once

#include <cstdint>
#include <memory>

#include "plugins/avid/AvidPlugInModule.h"

namespace AvidPlugIn {

class VideoBuffer final : public acf::IVideo_Buffer {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void BufferReturned(VideoBuffer* buffer) = 0;
  };

  VideoBuffer(Client* client, uint32_t width, uint32_t height, uint32_t bitDepth);

  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  ACFRESULT Method1() override;
  ACFRESULT Method2() override;
  ACFRESULT GetBlockSize(uint64_t* size) override;
  ACFRESULT Allocate(uint64_t size) override;
  ACFRESULT GetData(void** data) override;
  ACFRESULT Method6() override { return acf::kOK; }
  ACFRESULT Method7() override;
  ACFRESULT SetState(int32_t state) override;
  ACFRESULT Method9() override;
  ACFRESULT SetTime(uint64_t) override;
  ACFRESULT Method11() override;
  ACFRESULT GetDataOffset(uint32_t* offset) override;
  ACFRESULT GetSize(uint32_t* size) override;
  ACFRESULT GetBitDepth(uint32_t* depth) override;
  ACFRESULT Method15() override;
  ACFRESULT GetDimensions(uint32_t* width, uint32_t* height) override;

  uint32_t Width() const { return fWidth; }
  uint32_t Height() const { return fHeight; }
  uint64_t Size() const { return fSize; }
  uint8_t* Data() const { return fAligned; }
  void SetClient(Client* client) { fClient = client; }

 private:
  ~VideoBuffer();
  ACFRESULT NotImplemented(int line);

  Client* fClient;
  volatile LONG fRefs = 1;
  uint32_t fWidth, fHeight, fBitDepth;
  std::unique_ptr<uint8_t[]> fBlock;
  uint8_t* fAligned = nullptr;
  uint64_t fSize = 0;
};

}  // namespace AvidPlugIn
