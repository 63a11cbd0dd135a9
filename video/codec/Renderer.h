// Draws video frames of one format into a view: each frame is converted
// into a 32-bit bitmap (DV decoded, '2vuy' and 'v210' converted) and the
// bitmap's source rectangle is drawn into the destination rectangle of the
// drawing context. Scaling is the drawing call's.
#pragma once

#include <cstdint>

class VideoFormat;

namespace Orvanta {

class DrawingContext;
struct Rect;

class Renderer {
 public:
  enum Mode : int32_t {
    // Every line of the source.
    FullFrame = 0,
    // One field (every second line) when the source is taller than the
    // destination, else every line.
    FieldIfReduced = 1,
    // One field always.
    FieldAlways = 2,
  };

  class Impl;

  Renderer();
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Rebuilds the bitmap, its pixels and the codec unless the format is the
  // valid one already set.
  void SetCompressionFormat(const VideoFormat& format);
  void SetMode(Mode mode);
  // One frame of the current format (nothing for a null frame or without a
  // valid format). Rectangles are in pixels.
  void Draw(DrawingContext& context, const Rect& destination, const Rect& source, const uint8_t* frame);

 private:
  Impl* fImpl;
  Mode fMode = FullFrame;
};

}  // namespace Orvanta
