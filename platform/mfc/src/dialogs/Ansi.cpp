#include "platform/mfc/ansi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"

namespace {

bool IsName(LPCSTR text) { return text && !IS_INTRESOURCE(text); }

std::u16string Wide(LPCSTR text, int bytes = -1) {
  if (!text || bytes == 0) return {};
  const int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
  if (units <= 0) return {};
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, bytes, wide.data(), units);
  if (bytes < 0) wide.resize(static_cast<size_t>(units - 1));
  return wide;
}

std::string Narrow(const std::u16string& text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

// A narrow name or an integer resource/atom name as the wide call takes it.
struct WideName {
  explicit WideName(LPCSTR name) : isName(IsName(name)), text(isName ? Wide(name) : std::u16string()), raw(name) {}
  LPCWSTR Get() const { return isName ? text.c_str() : reinterpret_cast<LPCWSTR>(raw); }
  bool isName;
  std::u16string text;
  LPCSTR raw;
};

// Copies narrow text into a caller's buffer, cut to it and terminated;
// answers the bytes stored.
int CopyOut(const std::string& text, LPSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// A double-terminated narrow filter list as a wide one.
std::u16string WideFilter(LPCSTR filter) {
  std::u16string out;
  if (!filter) return out;
  while (*filter) {
    const size_t n = std::strlen(filter);
    out += Wide(filter);
    out.push_back(u'\0');
    filter += n + 1;
  }
  out.push_back(u'\0');
  return out;
}

BOOL RunNarrowDialog(LPOPENFILENAMEA record, bool save) {
  // What the wide dialog refuses (no record, a short one) it reports itself.
  if (!record) return save ? GetSaveFileNameW(nullptr) : GetOpenFileNameW(nullptr);
  if (record->lStructSize < OPENFILENAME_SIZE_VERSION_400A) {
    OPENFILENAMEW refused{};
    return save ? GetSaveFileNameW(&refused) : GetOpenFileNameW(&refused);
  }
  const std::u16string filter = WideFilter(record->lpstrFilter);
  const std::u16string title = Wide(record->lpstrTitle), initial = Wide(record->lpstrInitialDir);
  // A narrow path never has fewer bytes than its wide form has units, so a
  // wide buffer of the narrow one's size fails exactly when it must.
  std::u16string file(std::max<DWORD>(record->nMaxFile, 1), u'\0');
  if (record->lpstrFile && record->nMaxFile) {
    const std::u16string suggested = Wide(record->lpstrFile);
    std::memcpy(file.data(), suggested.data(), std::min(suggested.size(), file.size() - 1) * sizeof(char16_t));
  }
  OPENFILENAMEW wide{};
  wide.lStructSize = sizeof wide;
  wide.hwndOwner = record->hwndOwner;
  wide.hInstance = record->hInstance;
  wide.lpstrFilter = record->lpstrFilter ? filter.c_str() : nullptr;
  wide.nFilterIndex = record->nFilterIndex;
  wide.lpstrFile = record->lpstrFile ? file.data() : nullptr;
  wide.nMaxFile = record->lpstrFile ? static_cast<DWORD>(file.size()) : 0;
  wide.lpstrInitialDir = record->lpstrInitialDir ? initial.c_str() : nullptr;
  wide.lpstrTitle = record->lpstrTitle ? title.c_str() : nullptr;
  wide.Flags = record->Flags;
  const std::u16string defaultExtension = Wide(record->lpstrDefExt);
  wide.lpstrDefExt = record->lpstrDefExt ? defaultExtension.c_str() : nullptr;
  const BOOL chosen = save ? GetSaveFileNameW(&wide) : GetOpenFileNameW(&wide);
  if (!chosen) {
    // Too small: the bytes needed, in the buffer's first two bytes.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL && record->nMaxFile >= 2) {
      const uint16_t need = file[0];
      std::memcpy(record->lpstrFile, &need, sizeof need);
    }
    return FALSE;
  }
  const std::u16string path(wide.lpstrFile);
  const size_t slash = path.find_last_of(u"\\/");
  const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  const std::string narrow = Narrow(path);
  if (narrow.size() + 1 > record->nMaxFile) {
    if (record->nMaxFile >= 2) {
      const uint16_t need = static_cast<uint16_t>(std::min<size_t>(narrow.size() + 1, 0xFFFF));
      std::memcpy(record->lpstrFile, &need, sizeof need);
    }
    return FALSE;
  }
  std::memcpy(record->lpstrFile, narrow.c_str(), narrow.size() + 1);
  const std::string name = Narrow(path.substr(nameStart));
  record->nFileOffset = static_cast<WORD>(narrow.size() - name.size());
  const size_t dot = name.find_last_of('.');
  record->nFileExtension =
      static_cast<WORD>(dot == std::string::npos ? narrow.size() : record->nFileOffset + dot + 1);
  if (record->lpstrFileTitle) CopyOut(name, record->lpstrFileTitle, static_cast<int>(record->nMaxFileTitle));
  record->nFilterIndex = wide.nFilterIndex;
  return TRUE;
}

std::mutex gStringLock;
std::map<UINT, std::u16string>& Strings() {
  static std::map<UINT, std::u16string> strings;
  return strings;
}

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WideName name(windowClass->lpszClassName), menu(windowClass->lpszMenuName);
  WNDCLASSEXW wide{};
  wide.cbSize = sizeof wide;
  wide.style = windowClass->style;
  wide.lpfnWndProc = windowClass->lpfnWndProc;
  wide.cbClsExtra = windowClass->cbClsExtra;
  wide.cbWndExtra = windowClass->cbWndExtra;
  wide.hInstance = windowClass->hInstance;
  wide.hIcon = windowClass->hIcon;
  wide.hCursor = windowClass->hCursor;
  wide.hbrBackground = windowClass->hbrBackground;
  wide.lpszMenuName = windowClass->lpszMenuName ? menu.Get() : nullptr;
  wide.lpszClassName = windowClass->lpszClassName ? name.Get() : nullptr;
  wide.hIconSm = windowClass->hIconSm;
  return RegisterClassExW(&wide);
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const WideName name(className);
  WNDCLASSEXW wide{};
  wide.cbSize = sizeof wide;
  if (!GetClassInfoExW(instance, name.Get(), &wide)) return FALSE;
  // The names stay the caller's: what it asked for, and no menu name.
  windowClass->style = wide.style;
  windowClass->lpfnWndProc = wide.lpfnWndProc;
  windowClass->cbClsExtra = wide.cbClsExtra;
  windowClass->cbWndExtra = wide.cbWndExtra;
  windowClass->hInstance = wide.hInstance;
  windowClass->hIcon = wide.hIcon;
  windowClass->hCursor = wide.hCursor;
  windowClass->hbrBackground = wide.hbrBackground;
  windowClass->lpszMenuName = nullptr;
  windowClass->lpszClassName = className;
  windowClass->hIconSm = wide.hIconSm;
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WideName name(className);
  const std::u16string title = Wide(windowName);
  return CreateWindowExW(exStyle, name.Get(), windowName ? title.c_str() : nullptr, style, x, y, width, height, parent,
                         menu, instance, param);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return SetWindowTextW(hwnd, text ? Wide(text).c_str() : nullptr); }

int GetWindowTextA(HWND hwnd, LPSTR buffer, int capacity) {
  const int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return CopyOut(Narrow(text), buffer, capacity);
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int capacity) {
  char16_t name[256] = {};
  const int got = GetClassNameW(hwnd, name, 256);
  if (got <= 0) return 0;
  return CopyOut(Narrow(std::u16string(name, static_cast<size_t>(got))), buffer, capacity);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const LPCSTR text = reinterpret_cast<LPCSTR>(lParam);
      if (!text) return SendMessageW(hwnd, message, wParam, 0);
      const std::u16string wide = Wide(text);
      return SendMessageW(hwnd, message, wParam, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    case WM_GETTEXT: {
      const int length = GetWindowTextLengthW(hwnd);
      std::u16string text(static_cast<size_t>(length) + 1, u'\0');
      const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                       reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(got > 0 ? got : 0));
      return CopyOut(Narrow(text), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    }
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
      const LRESULT units = SendMessageW(hwnd, CB_GETLBTEXTLEN, wParam, 0);
      if (units < 0) return units;
      std::u16string text(static_cast<size_t>(units) + 1, u'\0');
      SendMessageW(hwnd, CB_GETLBTEXT, wParam, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(units));
      const std::string narrow = Narrow(text);
      if (message == CB_GETLBTEXTLEN) return static_cast<LRESULT>(narrow.size());
      // The caller's buffer is as long as CB_GETLBTEXTLEN said, plus one.
      const LPSTR out = reinterpret_cast<LPSTR>(lParam);
      if (!out) return CB_ERR;
      std::memcpy(out, narrow.c_str(), narrow.size() + 1);
      return static_cast<LRESULT>(narrow.size());
    }
    default:
      return SendMessageW(hwnd, message, wParam, lParam);
  }
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const WideName name(templateName);
  return DialogBoxParamW(instance, name.Get(), owner, proc, param);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dialog, id), text); }

BOOL GetOpenFileNameA(LPOPENFILENAMEA record) { return RunNarrowDialog(record, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA record) { return RunNarrowDialog(record, true); }

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int capacity) {
  std::lock_guard<std::mutex> lock(gStringLock);
  auto it = Strings().find(id);
  if (it == Strings().end() || !buffer) return 0;
  if (capacity == 0) {
    // The table's own text, read-only, as the resource section holds it.
    const char16_t* text = it->second.c_str();
    std::memcpy(buffer, &text, sizeof text);
    return static_cast<int>(it->second.size());
  }
  const size_t n = std::min<size_t>(it->second.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, it->second.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int capacity) {
  std::u16string text;
  {
    std::lock_guard<std::mutex> lock(gStringLock);
    auto it = Strings().find(id);
    if (it == Strings().end()) return 0;
    text = it->second;
  }
  return CopyOut(Narrow(text), buffer, capacity);
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT origin{0, 0};
  if (from && !ClientToScreen(from, &origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  POINT target{0, 0};
  if (to && !ClientToScreen(to, &target)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const LONG dx = origin.x - target.x, dy = origin.y - target.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(static_cast<WORD>(dx) | (static_cast<DWORD>(static_cast<WORD>(dy)) << 16));
}

void platform::mfc::RegisterString(UINT id, std::u16string text) {
  std::lock_guard<std::mutex> lock(gStringLock);
  Strings()[id] = std::move(text);
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  const std::u16string wideClass = className ? Wide(className) : std::u16string();
  const std::u16string wideName = windowName ? Wide(windowName) : std::u16string();
  return FindWindowW(className ? reinterpret_cast<LPCWSTR>(wideClass.c_str()) : nullptr,
                     windowName ? reinterpret_cast<LPCWSTR>(wideName.c_str()) : nullptr);
}
