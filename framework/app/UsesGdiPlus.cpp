#include "framework/app/UsesGdiPlus.h"

#include "platform/ui/gdiplus.h"

namespace Orvanta {

UsesGdiPlus::UsesGdiPlus() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread, external codecs
  if (Gdiplus::GdiplusStartup(&fToken, &input, nullptr) != Gdiplus::Ok) fToken = 0;
}

UsesGdiPlus::~UsesGdiPlus() {
  if (fToken) Gdiplus::GdiplusShutdown(fToken);
}

}  // namespace Orvanta
