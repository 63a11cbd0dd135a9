// Shared pieces of the control tests: a Value that records every write from
// a control (its position, flags and sender) on a simulated core device that
// logs the commits, a fixture with the window system, GDI+ and the console
// resources installed, and pixel helpers for telling which frame of a
// picture strip a screenshot region shows.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"

namespace controls_test {

struct Write {
  float position;
  int flags;
  const void* sender;
};

class RecordingValue : public Value {
 public:
  explicit RecordingValue(ParamID id = 0x01000401, float initial = 0.0f) : Value(nullptr, id, -1, -1, -1, -1) {
    SetCoreDevice(&fCore);
    SetFromHardware(initial);
  }
  void SetFromControl(float position, int flags, Sender sender) override {
    fWrites.push_back(Write{position, flags, sender});
    Value::SetFromControl(position, flags, sender);
  }
  // A change from the hardware, announced to the listeners.
  void FromHardware(float v) {
    SetFromHardware(v);
    NotifyAll();
  }
  std::vector<float> Positions() const {
    std::vector<float> p;
    for (const Write& w : fWrites) p.push_back(w.position);
    return p;
  }
  int Commits() const { return fCore.fCommits; }

  BenchCoreDevice fCore;
  std::vector<Write> fWrites;
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
  }
  Orvanta::UsesGdiPlus fGdiPlus;
};

// The picture file of a console image, as installed.
inline bool LoadPicture(const char* name, std::vector<uint32_t>* pixels, int* width, int* height) {
  return platform::ui::testing::WindowPixels::LoadPng(console_resources::InstalledFolder() + "/" + name + ".png",
                                                      pixels, width, height);
}

// Sum of RGB differences between the capture at (x, y) and the frame of a
// film at (fx, fy), over the frame's opaque pixels.
inline long RegionDistance(const platform::ui::testing::WindowPixels& shot, int x, int y,
                           const std::vector<uint32_t>& film, int filmWidth, int fx, int fy, int w, int h) {
  long sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      uint32_t want = film[static_cast<size_t>(fy + j) * filmWidth + fx + i];
      if ((want >> 24) < 255) continue;
      uint32_t got = shot.At(x + i, y + j);
      for (int s = 0; s <= 16; s += 8) sum += std::abs(int((want >> s) & 0xFF) - int((got >> s) & 0xFF));
    }
  return sum;
}

// Which frame of a film of `columns` x `rows` cells of `cell` pixels the
// region at (x, y) shows: the best match over the cells' centres (an inset
// keeps overlays at the cell's rim out of the comparison).
inline int BestFrame(const platform::ui::testing::WindowPixels& shot, int x, int y, const std::vector<uint32_t>& film,
                     int filmWidth, int cell, int columns, int rows, int inset) {
  int best = -1;
  long bestDistance = LONG_MAX;
  for (int f = 0; f < columns * rows; ++f) {
    long d = RegionDistance(shot, x + inset, y + inset, film, filmWidth, (f % columns) * cell + inset,
                            (f / columns) * cell + inset, cell - 2 * inset, cell - 2 * inset);
    if (d < bestDistance) {
      bestDistance = d;
      best = f;
    }
  }
  return best;
}

inline int Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline int Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline int Blue(uint32_t argb) { return argb & 0xFF; }

}  // namespace controls_test
