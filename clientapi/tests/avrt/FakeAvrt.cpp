// A stand-in of the multimedia scheduler's module for the test: records who
// joined which task and the priority it set.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/win32/dispatcher.h"
#include "platform/win32/types.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex gLock;
std::u16string gTask;
int gJoins = 0;
int gPriority = -1;
platform::DispatcherObject gPrioritySet{platform::DispatcherObject::Kind::NotificationEvent};
}  // namespace

FAKE_EXPORT HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR task, LPDWORD taskIndex) {
  std::lock_guard<std::mutex> lock(gLock);
  gTask = reinterpret_cast<const char16_t*>(task);
  ++gJoins;
  if (taskIndex) *taskIndex = 7;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5150));
}

FAKE_EXPORT BOOL AvSetMmThreadPriority(HANDLE task, int priority) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gPriority = task == reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5150)) ? priority : -2;
  }
  gPrioritySet.Set();
  return TRUE;
}

// Waits (machine clock) until a priority was set; answers the joins so far.
FAKE_EXPORT int FakeAvrtWait(int ms, char16_t* task, int capacity, int* priority) {
  platform::DispatcherObject* object = &gPrioritySet;
  platform::Dispatcher::Wait(&object, 1, false, platform::Clock::Now() + ms * platform::kTicksPerMillisecond);
  gPrioritySet.Reset();
  std::lock_guard<std::mutex> lock(gLock);
  std::u16string text = gTask.substr(0, static_cast<size_t>(capacity - 1));
  std::copy(text.begin(), text.end(), task);
  task[text.size()] = 0;
  *priority = gPriority;
  return gJoins;
}

// The joins so far, without waiting.
FAKE_EXPORT int FakeAvrtJoins() {
  std::lock_guard<std::mutex> lock(gLock);
  return gJoins;
}
