// A 32-bit-per-pixel bitmap over a pixel buffer of its own (blue, green,
// red, alpha per pixel, rows from the top), drawn scaled into a view: the
// spectrogram, the persistence plots and cached pane backgrounds.
#pragma once

#include <cstdint>
#include <memory>

struct GpBitmap;

namespace Orvanta {
class AutoVMBuffer;
class DrawingContext;
struct Color;
struct Rect;
}  // namespace Orvanta

namespace analysis {

class Bmp {
 public:
  // premultiplied 0 selects straight alpha, any other value premultiplied.
  // The buffer is not cleared. No buffer when either size is 0.
  Bmp(int32_t width, int32_t height, int32_t premultiplied);
  virtual ~Bmp();
  Bmp(const Bmp&) = delete;
  Bmp& operator=(const Bmp&) = delete;

  // Writes the pixel only when its stored alpha is smaller than alpha;
  // pixels outside the bitmap are ignored.
  void SetPixel(uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  // Every pixel gets the colour, each channel truncated from channel x 255.
  void Fill(const Orvanta::Color& colour);
  // Draws the source rectangle of the bitmap into the destination rectangle
  // of the context, at the context's alpha.
  void Draw(Orvanta::DrawingContext& context, const Orvanta::Rect& source, const Orvanta::Rect& destination);

  uint8_t* Pixels() const;
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  GpBitmap* Bitmap() const { return bitmap; }

 private:
  std::unique_ptr<Orvanta::AutoVMBuffer> pixels;
  int32_t width;
  int32_t height;
  int32_t premultiplied;
  GpBitmap* bitmap = nullptr;
};

}  // namespace analysis
