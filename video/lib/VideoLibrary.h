// What the whole video library shares: its load-time set-up (the resource
// locator and the user's language), the host program's display name, the
// conversion of nanoseconds to performance-counter ticks and the trace
// points of the device paths.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace Orvanta {
struct LanguageCode;
}

// The in-folder display name of the process's executable, as the shell
// shows it, without a final ".exe" (any case) when the name is longer than
// four characters. False, with an empty buffer, when a step fails.
bool GetHostProgramDisplayName(WCHAR* buffer, unsigned long capacity);

// Performance-counter ticks of a time in nanoseconds, at the counter's
// frequency (read once for the process).
uint64_t NanosecondsToPerformanceTicks(uint64_t nanoseconds);

// A trace point of the FireWire and PCI paths; it writes nothing.
void DebugTrace(const char* format, const void* argument);

namespace zarnvideo {

// Nanoseconds to ticks at a given frequency: floor(n x f / 10^9), exact
// for every 64-bit time.
class PerformanceTicks {
 public:
  explicit PerformanceTicks(uint64_t ticksPerSecond) : fFrequency(ticksPerSecond) {}
  uint64_t FromNanoseconds(uint64_t nanoseconds) const;

 private:
  uint64_t fFrequency;
};

// The four characters of the user's interface language: the ISO 639 name
// and the ISO 3166 name ("enUS"); the last two zero when the country name
// is empty, all four zero when either lookup fails.
Orvanta::LanguageCode UserLanguageCode();

// The load-time set-up: the resource locator for the product folder
// "Video\Adobe Support" and the user's language folders.
void SetUpResourcesAndLanguage();

// The language code the last set-up chose.
Orvanta::LanguageCode LoadedLanguageCode();

}  // namespace zarnvideo
