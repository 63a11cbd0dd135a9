// The idle step's drawing: both timecode displays redrawn for a new frame
// (glass, three separators and eight alpha-blended digits each, through the
// port and pass off-screens to one blit each), against its anchor in the
// same run, one BitBlt of the whole 487 x 268 console to the window. The
// ratio of the two rows is what counts.
#include <benchmark/benchmark.h>

#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/GraphicContext.h"
#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/SmpteBitmaps.h"
#include "consoles/smpte-console/SmpteDisplay.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"

namespace {

using smpte_console::MakePoint;
using smpte_console::MakeSize;

class Ground : public smpte_console::Control {
 public:
  Ground() : Control(nullptr) {}
  void Draw(smpte_console::GraphicContext& context) override { context.DrawBitmap(10042); }
};

struct Console {
  Console() {
    smpte_console::RegisterSmpteBitmapResources();
    smpte_console::RegisterConsoleBitmaps(*smpte_console::BitmapCache::Acquire());
    root.SetSize(MakeSize(487, 268));
    reader.SetLocation(MakePoint(10, 20));
    generator.SetLocation(MakePoint(244, 20));
    window.SetRoot(&root);
    window.Show();
  }
  ~Console() {
    window.SetRoot(nullptr);
    smpte_console::BitmapCache::Release();
  }
  smpte_console::MainDeviceWindow window{u"ZARN PCI SMPTE Console"};
  Ground root;
  smpte_console::SmpteDisplay reader{&root};
  smpte_console::SmpteDisplay generator{&root};
};

Console& TheConsole() {
  static Console* console = new Console;
  return *console;
}

void BothDisplaysRedrawn(benchmark::State& state) {
  Console& console = TheConsole();
  uint32_t frame = 107892;
  for (auto _ : state) {
    ++frame;
    console.reader.SetTime(frame, 2997);
    console.generator.SetTime(frame, 2997);
  }
}
BENCHMARK(BothDisplaysRedrawn);

void ClientAreaBlit(benchmark::State& state) {
  Console& console = TheConsole();
  HWND window = console.window.GetWindow();
  HDC target = GetDC(window);
  HDC memory = CreateCompatibleDC(target);
  HBITMAP picture = CreateCompatibleBitmap(target, 487, 268);
  HGDIOBJ old = SelectObject(memory, picture);
  for (auto _ : state) benchmark::DoNotOptimize(BitBlt(target, 0, 0, 487, 268, memory, 0, 0, SRCCOPY));
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(window, target);
}
BENCHMARK(ClientAreaBlit);

}  // namespace
