// The countdown of RunChannels: the thread that brings the count to zero
// sets the event. With a count of one there is nothing to wait for and no
// event is made.
#pragma once

#include "platform/win32/types.h"

class CountdownEvent {
 public:
  explicit CountdownEvent(LONG count);
  ~CountdownEvent();
  CountdownEvent(const CountdownEvent&) = delete;
  CountdownEvent& operator=(const CountdownEvent&) = delete;

  void Signal();
  // The caller's own decrement, then the wait (without time-out) unless it
  // was the last.
  void Wait();
  void Close();
  // Whether waiting means anything: false when an event was needed and
  // could not be made.
  bool Usable() const { return fEvent != nullptr || fCount <= 1; }

  // Test seam: the next `count` events needed cannot be made.
  static void FailNextCreations(int count);

 private:
  volatile LONG fCount;
  HANDLE fEvent = nullptr;
};
