// The layer's two report functions. Every failure the layer or its users
// find is handed to error, every doubt to warning; what they do is the
// program's choice: it installs its own handlers, and by default both do
// nothing (the clip writers never show the library's reports).
#pragma once

#include <string>

namespace mxflib {

void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

using ReportHandler = void (*)(const std::string& text);
// Installs the program's handlers (null: do nothing) and returns the
// previous ones through the out parameters when given.
void SetReportHandlers(ReportHandler errorHandler, ReportHandler warningHandler,
                       ReportHandler* previousError = nullptr, ReportHandler* previousWarning = nullptr);

}  // namespace mxflib
