// The framed box that groups related controls on the PCI console's pages:
// a rounded rectangle filled dark and outlined lighter, which owns the
// controls placed in it.
#pragma once

#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class Path;

class ConsoleSection : public View, public ViewList {
 public:
  static constexpr float kCornerRadius = 7;

  ConsoleSection(float x, float y, View& parent, float width, float height, const Color& outline,
                 const Color& fill);
  // The same with the parent first, as the plug-in's settings windows call
  // it.
  ConsoleSection(View& parent, float x, float y, float width, float height, const Color& outline,
                 const Color& fill);
  // A section not placed yet: its owner adds it to a parent and sizes it.
  ConsoleSection(const Color& outline, const Color& fill);
  ~ConsoleSection() override;

  void Draw(DrawingContext& context) override;

  // The clockwise rounded outline of a box of the size, from (0.5, 0.5) to
  // (width - 0.5, height - 0.5); it ends where it starts.
  static Path MakeOutline(float width, float height);
  // Where the outline starts (the end of its top edge).
  static Point OutlineStart(float width, float height);

  const Color& GetOutlineColor() const { return fOutline; }
  const Color& GetFillColor() const { return fFill; }

 private:
  Color fOutline;
  Color fFill;
};

// The sections of the PCI console's audio page, in the page's fixed colours.
class AudioPageSection : public ConsoleSection {
 public:
  AudioPageSection(View& parent, float x, float y, float width, float height);
};

}  // namespace Orvanta
