#include "platform/mxf/Report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mxflib {
namespace {

std::atomic<ReportHandler> gError{nullptr};
std::atomic<ReportHandler> gWarning{nullptr};

void Deliver(ReportHandler handler, const char* format, va_list args) {
  if (!handler) return;
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0) return;
  std::vector<char> text(size_t(size) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  handler(std::string(text.data(), size_t(size)));
}

}  // namespace

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Deliver(gError.load(), format, args);
  va_end(args);
}

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Deliver(gWarning.load(), format, args);
  va_end(args);
}

void SetReportHandlers(ReportHandler errorHandler, ReportHandler warningHandler,
                       ReportHandler* previousError, ReportHandler* previousWarning) {
  ReportHandler oldError = gError.exchange(errorHandler);
  ReportHandler oldWarning = gWarning.exchange(warningHandler);
  if (previousError) *previousError = oldError;
  if (previousWarning) *previousWarning = oldWarning;
}

}  // namespace mxflib
