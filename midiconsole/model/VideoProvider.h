// What the video page sees of a synchroniser's video reference input and
// the character overlay of its video output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

class VideoProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void VideoChanged() = 0;
  };

  // Source and format read and take 0xFF for "Auto".
  static constexpr uint8_t kAuto = 0xFF;
  // The display item of an unused position, and the one that clears it.
  static constexpr uint8_t kNoItem = 0xFF;

  virtual uint8_t GetVideoSource() = 0;
  virtual void SetVideoSource(uint8_t source) = 0;
  virtual uint8_t GetVideoFormat() = 0;
  virtual void SetVideoFormat(uint8_t format) = 0;
  virtual uint8_t GetOverlayFlags() = 0;
  virtual void SetOverlayEnabled(uint8_t on) = 0;
  virtual uint8_t GetTextHorizontalOffset() = 0;
  virtual uint8_t GetTextVerticalOffset() = 0;
  virtual void SetTextOffsets(uint8_t horizontal, uint8_t vertical) = 0;
  virtual uint8_t GetTextAttributes() = 0;
  virtual void SetTextAttributes(uint8_t attributes) = 0;
  virtual uint8_t GetDisplayItem(uint8_t position) = 0;
  virtual void SetDisplayItem(uint8_t position, uint8_t item) = 0;
  // buffer[0] = 0, then up to size - 1 bytes of user text n, NUL-ended.
  virtual void GetUserText(uint8_t n, char* buffer, size_t size) = 0;
  virtual void SetUserText(uint8_t n, const char* text) = 0;
};
