// A host of the card's stream driver in a program of its own, for the
// console handshake across programs: it makes its window, lets the driver's
// launcher start the PCI audio console for it (with the first argument as
// the console's caption) and exits with the answer the launcher took, or
// 100 when it could not make its window.
#include <cstdio>

#include "asio/AsioDriver.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

int main(int argc, char** argv) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"ZarnAsioLaunchHost";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, u"ZarnAsioLaunchHost", u"launch host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
  if (!window) return 100;
  const int32_t answer = zarnasio::AsioDriver::LaunchConsole(window, argc > 1 ? argv[1] : nullptr);
  std::printf("asio_launch_host %lu: the console answered %d\n", static_cast<unsigned long>(GetCurrentProcessId()),
              answer);
  DestroyWindow(window);
  return answer;
}
