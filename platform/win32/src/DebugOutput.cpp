#include "platform/win32/debugapi.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/win32/codepages.h"
#include "platform/win32/unicode.h"

namespace {

constexpr size_t kKeptBytes = 64 * 1024;

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::string& Kept() {
  static std::string kept;
  return kept;
}

void Write(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::string& kept = Kept();
    kept += text;
    if (kept.size() > kKeptBytes) kept.erase(0, kept.size() - kKeptBytes);
  }
  static const bool echo = std::getenv("ZARN_DEBUG_OUTPUT") != nullptr;
  if (echo) std::fputs(text.c_str(), stderr);
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // Narrow text is in the machine's ANSI code page.
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<size_t>(units - 1));
  Write(platform::text::Utf16ToUtf8(wide));
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  Write(platform::text::Utf16ToUtf8(text));
}

namespace platform {

std::string DebugOutputText() {
  std::lock_guard<std::mutex> guard(Lock());
  return Kept();
}

void ClearDebugOutput() {
  std::lock_guard<std::mutex> guard(Lock());
  Kept().clear();
}

}  // namespace platform
