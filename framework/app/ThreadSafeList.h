// A list of values shared between threads, each operation under the list's
// own mutex. There is no wait: a consumer polls. An owner that must search
// the list or take several elements in one step holds GetMutex itself (the
// mutex is recursive) and works on GetList.
#pragma once

#include <cstddef>
#include <list>

#include "framework/app/Mutex.h"

namespace Orvanta {

template <typename T>
class ThreadSafeList {
 public:
  ThreadSafeList() = default;
  ThreadSafeList(const ThreadSafeList&) = delete;
  ThreadSafeList& operator=(const ThreadSafeList&) = delete;
  virtual ~ThreadSafeList() { Clear(); }

  bool IsEmpty() {
    Mutex::WithLock lock(fMutex);
    return fList.empty();
  }
  size_t Size() {
    Mutex::WithLock lock(fMutex);
    return fList.size();
  }
  void PushFront(const T& value) {
    Mutex::WithLock lock(fMutex);
    fList.push_front(value);
  }
  void PushBack(const T& value) {
    Mutex::WithLock lock(fMutex);
    fList.push_back(value);
  }
  // Copies; a default value when the list is empty.
  T Front() {
    Mutex::WithLock lock(fMutex);
    return fList.empty() ? T() : fList.front();
  }
  T Back() {
    Mutex::WithLock lock(fMutex);
    return fList.empty() ? T() : fList.back();
  }
  // False, with `value` untouched, when the list is empty.
  bool PopFront(T& value) {
    Mutex::WithLock lock(fMutex);
    if (fList.empty()) return false;
    value = fList.front();
    fList.pop_front();
    return true;
  }
  void Clear() {
    Mutex::WithLock lock(fMutex);
    fList.clear();
  }

  Mutex& GetMutex() { return fMutex; }
  // Only while GetMutex is held.
  std::list<T>& GetList() { return fList; }

 private:
  Mutex fMutex;
  std::list<T> fList;
};

}  // namespace Orvanta
