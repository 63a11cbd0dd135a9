// A GDI+ graphics as the framework holds it: the handle and the status of
// the last call that failed. Drawing goes on after a failure; the status
// only records it.
#pragma once

#include "platform/ui/gdiplus.h"

struct GpGraphics;

namespace Orvanta {

struct GdiPlusGraphics {
  GpGraphics* handle = nullptr;
  Gdiplus::Status status = Gdiplus::Ok;

  // Keeps a failing status; answers whether the call succeeded.
  bool Record(Gdiplus::Status result) {
    if (result != Gdiplus::Ok) status = result;
    return result == Gdiplus::Ok;
  }
};

}  // namespace Orvanta
