#include "consoles/audio-console/ThemedBackground.h"

#include <atomic>

#include "platform/com/libloaderapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/qt/surfaces.h"

namespace audioconsole {

namespace {

// -1 not asked yet, else the answer.
std::atomic<int> gThemed{-1};

bool AskThemeModule() {
  HMODULE module = LoadLibraryW(u"UxTheme.dll");
  if (!module) return false;
  using IsAppThemedFunction = BOOL (*)();
  auto isAppThemed = reinterpret_cast<IsAppThemedFunction>(GetProcAddress(module, "IsAppThemed"));
  const bool themed = isAppThemed && isAppThemed();
  FreeLibrary(module);
  return themed;
}

}  // namespace

bool IsAppThemedCached() {
  int themed = gThemed.load();
  if (themed < 0) {
    themed = AskThemeModule() ? 1 : 0;
    gThemed = themed;
  }
  return themed == 1;
}

void ForgetAppThemed() { gThemed = -1; }

HBRUSH MakeBackgroundBrush(HWND window, HWND control, HBRUSH* brush) {
  if (!brush) return nullptr;
  HDC dc = GetDC(window);
  if (!dc) return *brush;
  RECT controlRect{}, windowRect{};
  GetWindowRect(control, &controlRect);
  GetWindowRect(window, &windowRect);
  const int x = controlRect.left - windowRect.left, y = controlRect.top - windowRect.top;
  const int width = controlRect.right - controlRect.left, height = controlRect.bottom - controlRect.top;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
  if (*brush) DeleteObject(*brush);
  *brush = nullptr;
  if (memory) {
    HGDIOBJ original = SelectObject(memory, bitmap);
    if (original != HGDI_ERROR) {
      BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
      *brush = CreatePatternBrush(bitmap);
      // The bitmap is freed only once it is out of the context again.
      SelectObject(memory, original);
    }
    DeleteDC(memory);
  }
  if (bitmap) DeleteObject(bitmap);
  ReleaseDC(window, dc);
  return *brush;
}

}  // namespace audioconsole
