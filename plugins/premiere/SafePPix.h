// The editor's frames travel through the playback pipeline inside shared
// handles: several queues and threads hold one frame at once, and the
// frame must go back to the editor exactly once, by the code that knows
// how (its disposer), when the last handle lets go.
#pragma once

#include <cstdint>

namespace zarn {

class SafePPix {
 public:
  // How a frame goes back when its last handle drops.
  enum Kind : int32_t {
    kHostFrame = 1,     // disposed through the editor's PPix suite
    kHardwarePool = 2,  // hardware-format buffer of the output size
    kBGRAPool = 3,      // 'bgra' buffer of the output size
  };

  class PPixDisposer {
   public:
    virtual void DisposePPix(int32_t kind, void* frame) = 0;

   protected:
    ~PPixDisposer() = default;
  };

  class SafePPixData {
   public:
    SafePPixData(PPixDisposer* disposer, int32_t kind, void* frame)
        : fDisposer(disposer), fKind(kind), fFrame(frame) {}
    virtual ~SafePPixData();
    SafePPixData(const SafePPixData&) = delete;
    SafePPixData& operator=(const SafePPixData&) = delete;

    PPixDisposer* fDisposer;
    int32_t fKind;
    void* fFrame;
    // Handles sharing this frame; changed only under the frame-handle mutex.
    long fShares = 1;
  };

  SafePPix() = default;
  SafePPix(PPixDisposer* disposer, int32_t kind, void* frame);
  SafePPix(const SafePPix& other);
  SafePPix& operator=(const SafePPix& other);
  virtual ~SafePPix();

  // The shared frame; null for an empty handle.
  void* Get() const;
  int32_t GetKind() const;
  // This handle lets go; it is empty afterwards.
  void Reset();

 private:
  // Drops this handle's share; the caller holds the frame-handle mutex.
  // Answers the data to delete (outside the mutex) when it was the last.
  SafePPixData* DropShare();

  SafePPixData* fData = nullptr;
};

}  // namespace zarn
