// zarn-console-bench <device type> <view>: opens a group of console controls
// (or a strip or page, as the console grows) for a model on the simulated
// machine. On a screen the window stays until it is closed; headless (or
// with ZARN_SCREENSHOT set) it writes the window's screenshot and exits:
//   ZARN_SCREENSHOT=/tmp/shots zarn-console-bench 12 controls
// Device type -1 opens the controls without a model. With no arguments it
// lists the views.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "tools/console-bench/BenchViews.h"

namespace {

int Usage() {
  int count = 0;
  const BenchView* views = BenchViews(&count);
  std::fprintf(stderr, "usage: zarn-console-bench <device type> <view>\nviews:\n");
  for (int i = 0; i < count; ++i) std::fprintf(stderr, "  %-10s %s\n", views[i].name, views[i].what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  char* end = nullptr;
  long type = std::strtol(argv[1], &end, 10);
  if (!end || *end != 0 || type < -1 || type > 64) return Usage();
  int count = 0;
  const BenchView* views = BenchViews(&count);
  const BenchView* view = nullptr;
  for (int i = 0; i < count; ++i)
    if (std::string(views[i].name) == argv[2]) view = &views[i];
  if (!view) return Usage();

  std::u16string title = u"Console bench ";
  for (const char* c = view->name; *c; ++c) title += static_cast<char16_t>(*c);
  ConsoleBench bench(static_cast<int>(type), view->width, view->height, title.c_str());
  if (type >= 0 && !bench.HasDevice()) {
    std::fprintf(stderr, "zarn-console-bench: no model for device type %ld\n", type);
    return 1;
  }
  view->build(bench);
  bench.fQuitOnClose = true;
  bench.Show();
  const char* shot = std::getenv("ZARN_SCREENSHOT");
  if ((shot && *shot) || platform::ui::qt::IsHeadless()) {
    platform::ui::WritePendingScreenshots();
    return 0;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
