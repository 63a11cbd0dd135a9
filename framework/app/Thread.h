// A worker thread running a handler object. The thread starts with the
// Thread object; the destructor waits for it to end, so the owner makes the
// handler's Run return first.
#pragma once

#include "platform/win32/types.h"

namespace Orvanta {

class Thread {
 public:
  class RunHandler {
   public:
    virtual ~RunHandler() = default;
    // Called once on the new thread; whatever it throws is dropped.
    virtual void Run() = 0;
  };

  explicit Thread(RunHandler* handler);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // 0 when the thread could not be created.
  DWORD GetThreadID() const;

  class ThreadData;

 private:
  ThreadData* fData;
};

}  // namespace Orvanta
