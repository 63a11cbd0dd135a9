// The clipboard over Qt's system clipboard. Text formats are read from and
// written to the system clipboard, so other programs see what is copied
// here; other formats are kept for this process only. Qt's clipboard
// belongs to the thread that runs the Qt application, which is the UI
// thread of every program here.
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtCore/QMimeData>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace {

struct ClipboardState {
  std::mutex lock;
  DWORD openThread = 0;  // 0: closed
  HWND openWindow = nullptr;
  // Blocks handed in by SetClipboardData, per format.
  std::map<UINT, HGLOBAL> stored;
  // Blocks made for GetClipboardData from the system clipboard's text;
  // freed when the clipboard closes or is emptied.
  std::vector<HGLOBAL> answered;
};

ClipboardState& C() {
  static ClipboardState* state = new ClipboardState;
  return *state;
}

bool OpenedHere() { return C().openThread != 0 && C().openThread == GetCurrentThreadId(); }

QClipboard* System() {
  if (!platform::ui::qt::EnsureGuiApplication()) return nullptr;
  return QGuiApplication::clipboard();
}

void FreeAnswered() {
  for (HGLOBAL block : C().answered) GlobalFree(block);
  C().answered.clear();
}

void FreeStored() {
  for (auto& [format, block] : C().stored) GlobalFree(block);
  C().stored.clear();
}

// The text of a block: up to its first zero unit, never past its size.
QString UnicodeTextOf(HGLOBAL block) {
  SIZE_T bytes = GlobalSize(block);
  auto* units = static_cast<const char16_t*>(GlobalLock(block));
  if (!units) return QString();
  SIZE_T count = 0;
  while (count < bytes / 2 && units[count]) ++count;
  QString text = QString::fromUtf16(units, static_cast<qsizetype>(count));
  GlobalUnlock(block);
  return text;
}

QString AnsiTextOf(HGLOBAL block) {
  SIZE_T bytes = GlobalSize(block);
  auto* chars = static_cast<const char*>(GlobalLock(block));
  if (!chars) return QString();
  SIZE_T count = 0;
  while (count < bytes && chars[count]) ++count;
  std::u16string wide;
  if (count) {
    int units = MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(count), nullptr, 0);
    wide.resize(units > 0 ? units : 0);
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(count), wide.data(), units);
  }
  GlobalUnlock(block);
  return QString::fromStdU16String(wide);
}

HGLOBAL BlockOfText(const QString& text, UINT format) {
  std::u16string wide = text.toStdU16String();
  if (format == CF_UNICODETEXT) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * 2);
    if (!block) return nullptr;
    auto* units = static_cast<char16_t*>(GlobalLock(block));
    std::memcpy(units, wide.c_str(), (wide.size() + 1) * 2);
    GlobalUnlock(block);
    return block;
  }
  int bytes = wide.empty() ? 0
                           : WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                 nullptr, nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes > 0 ? bytes : 0) + 1);
  if (!block) return nullptr;
  auto* chars = static_cast<char*>(GlobalLock(block));
  if (bytes > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), chars, bytes, nullptr, nullptr);
  chars[bytes > 0 ? bytes : 0] = 0;
  GlobalUnlock(block);
  return block;
}

bool IsText(UINT format) { return format == CF_UNICODETEXT || format == CF_TEXT; }

bool SystemHasText() {
  QClipboard* system = System();
  const QMimeData* data = system ? system->mimeData() : nullptr;
  return data && data->hasText();
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  std::lock_guard<std::mutex> lock(C().lock);
  if (C().openThread && !OpenedHere()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  C().openThread = GetCurrentThreadId();
  C().openWindow = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> lock(C().lock);
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeAnswered();
  C().openThread = 0;
  C().openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> lock(C().lock);
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeAnswered();
  FreeStored();
  if (QClipboard* system = System()) system->clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  std::lock_guard<std::mutex> lock(C().lock);
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!memory || !GlobalSize(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (IsText(format)) {
    QString text = format == CF_UNICODETEXT ? UnicodeTextOf(memory) : AnsiTextOf(memory);
    QClipboard* system = System();
    if (!system) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    system->setText(text);
    // The other text format is answered from the system clipboard from now
    // on; the block stays the clipboard's until it is emptied.
    UINT other = format == CF_UNICODETEXT ? CF_TEXT : CF_UNICODETEXT;
    auto previous = C().stored.find(other);
    if (previous != C().stored.end()) {
      GlobalFree(previous->second);
      C().stored.erase(previous);
    }
  }
  auto it = C().stored.find(format);
  if (it != C().stored.end() && it->second != memory) GlobalFree(it->second);
  C().stored[format] = memory;
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> lock(C().lock);
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (IsText(format)) {
    if (!SystemHasText()) return nullptr;
    HGLOBAL block = BlockOfText(System()->text(), format);
    if (block) C().answered.push_back(block);
    return block;
  }
  auto it = C().stored.find(format);
  return it == C().stored.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> lock(C().lock);
  if (IsText(format)) return SystemHasText() ? TRUE : FALSE;
  return C().stored.count(format) ? TRUE : FALSE;
}

HWND GetOpenClipboardWindow() {
  std::lock_guard<std::mutex> lock(C().lock);
  return C().openThread ? C().openWindow : nullptr;
}
