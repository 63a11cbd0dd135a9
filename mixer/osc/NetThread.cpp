#include "mixer/osc/NetThread.h"

#include <mutex>

#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace {
struct StartRecord {
  NetThread::Callback callback;
  void* argument;
  std::mutex lock;
};
}  // namespace

NetThread::~NetThread() { Join(); }

int NetThread::Start(Callback callback, void* argument) {
  auto* record = new StartRecord{callback, argument, {}};
  std::unique_lock<std::mutex> hold(record->lock);
  fThread = CreateThread(nullptr, 0, &NetThread::ThreadProc, record, 0, &fThreadId);
  if (!fThread) {
    hold.unlock();
    delete record;
    fThreadId = 0;
    return 1;
  }
  return 0;
}

DWORD WINAPI NetThread::ThreadProc(LPVOID parameter) {
  auto* record = static_cast<StartRecord*>(parameter);
  int result = 0;
  {
    std::lock_guard<std::mutex> hold(record->lock);
    try {
      result = record->callback(record->argument);
    } catch (...) {
      result = 0;
    }
  }
  delete record;
  return DWORD(result);
}

void NetThread::Join() {
  if (!fThread) return;
  WaitForSingleObject(fThread, INFINITE);
  CloseHandle(fThread);
  fThread = nullptr;
}
