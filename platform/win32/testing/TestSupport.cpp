#include "platform/win32/testing/TestSupport.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/win32/clock.h"
#include "platform/win32/machine_root.h"

namespace platform::testing {

std::string& ProgramTempRoot();

std::string MakeTempFolder(const char* tag) {
  std::string pattern = ProgramTempRoot() + "/" + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ScopedMachineRoot::ScopedMachineRoot() : fPrevious(MachineRoot()), fPath(MakeTempFolder("root")) {
  SetMachineRoot(fPath);
}

ScopedMachineRoot::~ScopedMachineRoot() { SetMachineRoot(fPrevious); }

ScopedManualClock::ScopedManualClock() { Clock::SetManual(true); }
ScopedManualClock::~ScopedManualClock() { Clock::SetManual(false); }

std::string SourceDir() {
  const char* dir = std::getenv("ZARN_TEST_SOURCE_DIR");
  return dir ? dir : ".";
}

}  // namespace platform::testing
