// Test support: every test program runs on a fresh temporary machine root;
// a test that needs a root of its own (a clean registry, an empty drive C:)
// takes a ScopedMachineRoot.
#pragma once

#include <string>

namespace platform::testing {

// A new empty temporary folder (removed with the program's root at exit).
std::string MakeTempFolder(const char* tag);

// Points the machine at a fresh empty root for the scope's lifetime, and
// back to the previous root afterwards.
class ScopedMachineRoot {
 public:
  ScopedMachineRoot();
  ~ScopedMachineRoot();
  const std::string& Path() const { return fPath; }

 private:
  std::string fPrevious;
  std::string fPath;
};

// The manual clock for the scope's lifetime; real time afterwards.
class ScopedManualClock {
 public:
  ScopedManualClock();
  ~ScopedManualClock();
};

// The source tree (for fixture files).
std::string SourceDir();

}  // namespace platform::testing
