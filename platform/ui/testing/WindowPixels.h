// Test support: the pixels of a shown top-level window as a person sees it,
// read back from its screenshot. The screenshot is written the way programs
// write theirs (the window system's renderer, menu bar included); pixels are
// addressed in content (client) coordinates, the menu bar offset added here.
// The screenshot is read from a file of the process's own, so programs
// capturing under one name at once do not meet. When ZARN_SCREENSHOT names
// a folder, each capture is also left there as "<name>.png" for a person
// to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui::testing {

class WindowPixels {
 public:
  // Pumps the UI thread's queue so every pending paint is done first; an
  // empty capture (Width() 0) when the window has no surface.
  static WindowPixels Capture(HWND topLevel, const std::string& name = "capture");

  int Width() const { return fWidth; }
  // Content height (the menu bar excluded).
  int Height() const { return fHeight; }
  int MenuBarHeight() const { return fMenuBar; }
  // 0xAARRGGBB at a content point; 0 outside.
  uint32_t At(int x, int y) const;
  // Whether the rectangle of the capture at (x, y) equals the w x h frame of
  // a picture at (fx, fy), channel by channel within `tolerance` (RGB only,
  // fully transparent picture pixels skipped). The picture is 0xAARRGGBB
  // rows of `pictureWidth`.
  bool RegionMatches(int x, int y, const std::vector<uint32_t>& picture, int pictureWidth, int fx, int fy, int w,
                     int h, int tolerance = 8) const;
  // The first pixel of the w x h rectangle at (x, y), row by row from the
  // top and left to right, whose red, green and blue all exceed `level`;
  // false when there is none.
  bool FirstBrighter(int x, int y, int w, int h, int level, int* foundX, int* foundY) const;
  // Loads a PNG file's pixels (0xAARRGGBB, not premultiplied); false when unreadable.
  static bool LoadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);
  // The copy left for a person (ZARN_SCREENSHOT), else the name the
  // screenshot had while it was read (gone since).
  const std::string& File() const { return fFile; }

 private:
  int fWidth = 0;
  int fHeight = 0;
  int fMenuBar = 0;
  std::vector<uint32_t> fPixels;  // full window, rows of fWidth
  std::string fFile;
};

}  // namespace platform::ui::testing
