// The debug print and its log.
#include "platform/wdm/dbg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "KernelFormat.h"

namespace platform::wdm {
namespace {

struct LogState {
  std::mutex lock;
  std::vector<DebugLine> lines;
  bool echo = false;
};

LogState& Log() {
  static LogState* state = [] {
    auto* s = new LogState;
    const char* e = std::getenv("ZARN_DEBUG_PRINT");
    s->echo = e && std::string(e) == "1";
    return s;
  }();
  return *state;
}

constexpr size_t kMaxLines = 100'000;

}  // namespace

void DebugLog::Append(ULONG component, ULONG level, std::string text) {
  LogState& log = Log();
  if (log.echo) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
  std::lock_guard<std::mutex> lock(log.lock);
  // The oldest half goes when the log grows past its bound.
  if (log.lines.size() >= kMaxLines) log.lines.erase(log.lines.begin(), log.lines.begin() + kMaxLines / 2);
  log.lines.push_back(DebugLine{component, level, std::move(text)});
}

std::vector<DebugLine> DebugLog::Lines() {
  std::lock_guard<std::mutex> lock(Log().lock);
  return Log().lines;
}

std::string DebugLog::Text() {
  std::lock_guard<std::mutex> lock(Log().lock);
  std::string out;
  for (auto& line : Log().lines) out += line.text;
  return out;
}

void DebugLog::Clear() {
  std::lock_guard<std::mutex> lock(Log().lock);
  Log().lines.clear();
}

bool DebugLog::Contains(const std::string& text) {
  std::lock_guard<std::mutex> lock(Log().lock);
  for (auto& line : Log().lines)
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace platform::wdm

ULONG DbgPrint(PCSTR format, ...) {
  if (!format) return STATUS_SUCCESS;
  va_list args;
  va_start(args, format);
  std::string text = platform::wdm::FormatNarrow(format, args);
  va_end(args);
  platform::wdm::DebugLog::Append(DPFLTR_DEFAULT_ID, DPFLTR_INFO_LEVEL, std::move(text));
  return STATUS_SUCCESS;
}

ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...) {
  if (!format) return STATUS_SUCCESS;
  va_list args;
  va_start(args, format);
  std::string text = platform::wdm::FormatNarrow(format, args);
  va_end(args);
  platform::wdm::DebugLog::Append(componentId, level, std::move(text));
  return STATUS_SUCCESS;
}

void DbgBreakPoint() { platform::wdm::DebugLog::Append(DPFLTR_DEFAULT_ID, DPFLTR_ERROR_LEVEL, "DbgBreakPoint\n"); }
