// The tooltip control: one record per control window with its tools, its
// activation and its maximum width. The text comes from the tool's owner by
// TTN_GETDISPINFOW when the tip is asked for.
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QToolTip>

#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"

namespace platform::ui {

namespace {

struct Tool {
  UINT flags = 0;
  HWND owner = nullptr;
  UINT_PTR id = 0;
};

struct Tooltip {
  TooltipState state;
  std::vector<Tool> tools;
};

struct Tooltips {
  std::mutex lock;
  std::map<HWND, Tooltip> controls;
};

Tooltips& TT() {
  static Tooltips* tooltips = new Tooltips;
  return *tooltips;
}

// How long the mouse rests before a tip shows on the screen.
constexpr UINT kShowDelayMs = 600;
constexpr UINT_PTR kShowTimer = 1;

void HideOnScreen() {
  if (!qt::IsHeadless()) QToolTip::hideText();
}

// On a real screen the tip shows where the mouse rests; headless, the
// control only keeps its state (the text is asked for by QueryTooltipText).
void ShowOnScreen(HWND hwnd) {
  if (qt::IsHeadless()) return;
  TooltipState state;
  if (!GetTooltipState(hwnd, &state) || !state.active) return;
  char16_t text[1024];
  // The owner may set the maximum width while it answers.
  if (!QueryTooltipText(hwnd, text, 1024) || !GetTooltipState(hwnd, &state)) return;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  QString plain = QString::fromUtf16(text);
  QString shown = plain;
  // A tip wider than the control's maximum width wraps at that width.
  if (state.maxWidth > 0 && QFontMetrics(QToolTip::font()).horizontalAdvance(plain) > state.maxWidth)
    shown = QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(state.maxWidth).arg(plain.toHtmlEscaped());
  QToolTip::showText(QPoint(cursor.x + 12, cursor.y + 16), shown);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kShowTimer) {
        KillTimer(hwnd, kShowTimer);
        ShowOnScreen(hwnd);
      }
      return 0;
    case WM_NCCREATE: {
      std::lock_guard<std::mutex> lock(TT().lock);
      TT().controls[hwnd] = Tooltip{};
      break;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(TT().lock);
      TT().controls.erase(hwnd);
      break;
    }
    case TTM_ACTIVATE: {
      std::lock_guard<std::mutex> lock(TT().lock);
      auto& c = TT().controls[hwnd];
      c.state.active = wParam != 0;
      if (wParam) ++c.state.activations;
      if (!wParam) HideOnScreen();
      return 0;
    }
    case TTM_ADDTOOLW: {
      auto info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!info || info->cbSize < offsetof(TTTOOLINFOW, lParam)) return FALSE;
      std::lock_guard<std::mutex> lock(TT().lock);
      auto& c = TT().controls[hwnd];
      c.tools.push_back(Tool{info->uFlags, info->hwnd, info->uId});
      c.state.tools = static_cast<int>(c.tools.size());
      return TRUE;
    }
    case TTM_GETTOOLCOUNT: {
      std::lock_guard<std::mutex> lock(TT().lock);
      return static_cast<LRESULT>(TT().controls[hwnd].tools.size());
    }
    case TTM_RELAYEVENT: {
      auto msg = reinterpret_cast<const MSG*>(lParam);
      {
        std::lock_guard<std::mutex> lock(TT().lock);
        auto& c = TT().controls[hwnd];
        ++c.state.relayed;
        c.state.lastRelayed = msg ? msg->message : 0;
      }
      if (qt::IsHeadless()) return 0;
      // A move restarts the wait for the mouse to rest; anything else
      // (a press, a release, the wheel) takes the tip away.
      HideOnScreen();
      if (msg && msg->message == WM_MOUSEMOVE)
        SetTimer(hwnd, kShowTimer, kShowDelayMs, nullptr);
      else
        KillTimer(hwnd, kShowTimer);
      return 0;
    }
    case TTM_SETMAXTIPWIDTH: {
      std::lock_guard<std::mutex> lock(TT().lock);
      auto& c = TT().controls[hwnd];
      int previous = c.state.maxWidth;
      c.state.maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH: {
      std::lock_guard<std::mutex> lock(TT().lock);
      return TT().controls[hwnd].state.maxWidth;
    }
    case TTM_POP: return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool GetTooltipState(HWND tooltip, TooltipState* state) {
  std::lock_guard<std::mutex> lock(TT().lock);
  auto it = TT().controls.find(tooltip);
  if (it == TT().controls.end() || !state) return false;
  *state = it->second.state;
  return true;
}

bool QueryTooltipText(HWND tooltip, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return false;
  buffer[0] = 0;
  Tool tool;
  {
    std::lock_guard<std::mutex> lock(TT().lock);
    auto it = TT().controls.find(tooltip);
    if (it == TT().controls.end() || it->second.tools.empty()) return false;
    tool = it->second.tools.front();
  }
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tooltip;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  info.lpszText = info.szText;
  SendMessageW(tool.owner, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
  const char16_t* text = info.lpszText ? info.lpszText : info.szText;
  if (text == LPSTR_TEXTCALLBACKW) return false;
  int n = 0;
  while (text[n] && n < capacity - 1) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  return n > 0;
}

}  // namespace platform::ui

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = &platform::ui::TooltipProc;
    wc.lpszClassName = TOOLTIPS_CLASSW;
    RegisterClassExW(&wc);
  });
  return TRUE;
}
