// An interface pointer that owns one reference: released when the holder
// is destroyed or given another pointer.
#pragma once

namespace Orvanta {

template <typename T>
class AutoCom {
 public:
  AutoCom() = default;
  // Takes over the reference the pointer comes with.
  explicit AutoCom(T* object) : fObject(object) {}
  ~AutoCom() { Reset(); }
  AutoCom(const AutoCom&) = delete;
  AutoCom& operator=(const AutoCom&) = delete;
  AutoCom(AutoCom&& other) noexcept : fObject(other.fObject) { other.fObject = nullptr; }
  AutoCom& operator=(AutoCom&& other) noexcept {
    if (this != &other) {
      Reset();
      fObject = other.fObject;
      other.fObject = nullptr;
    }
    return *this;
  }

  AutoCom& operator=(T* object) {
    if (object != fObject) {
      Reset();
      fObject = object;
    }
    return *this;
  }
  void Reset() {
    if (fObject) {
      T* object = fObject;
      fObject = nullptr;
      object->Release();
    }
  }
  T* Get() const { return fObject; }
  T* operator->() const { return fObject; }
  explicit operator bool() const { return fObject != nullptr; }
  // For an out parameter: what was held is released first.
  T** Out() {
    Reset();
    return &fObject;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

 private:
  T* fObject = nullptr;
};

}  // namespace Orvanta
