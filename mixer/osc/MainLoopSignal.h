// The run loop's wake-up for work handed over from other threads: its
// client's Dispatch runs on the UI thread.
#pragma once

class MainLoopSignal {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void Dispatch() = 0;
  };
};
