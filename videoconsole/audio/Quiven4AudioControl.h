// The Quiven4 audio driver's control object as the console reaches it: an
// in-process COM object of the driver's own package (not part of this
// program), its class and interface identifiers, and the one-method
// callback it calls whenever one of its settings changed. Text buffers are
// 64 wide characters, always zero-terminated within them.
#pragma once

#include <cstdint>

#include "platform/com/objbase.h"

// {35E63F42-C4BD-11D1-85B2-00104B2EDC4D}: the class, also asked for as the
// first interface.
inline constexpr CLSID kQuiven4AudioControlClass = {
    0x35E63F42, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4D}};
// {F8328B6A-8D62-4BF1-BBD9-E0B2A2A8003A}: Quiven4AudioControl.
inline constexpr IID kQuiven4AudioControlInterface = {
    0xF8328B6A, 0x8D62, 0x4BF1, {0xBB, 0xD9, 0xE0, 0xB2, 0xA2, 0xA8, 0x00, 0x3A}};

inline constexpr uint32_t kQuiven4TextCapacity = 64;

namespace ZARNAsio {
class Quiven4AudioAPI {
 public:
  // Handed to the driver object; it calls Notify, from any of its threads,
  // whenever any of its settings changed.
  class Listener {
   public:
    virtual void Notify() = 0;

   protected:
    ~Listener() = default;
  };
};
}  // namespace ZARNAsio

// Methods 3-11 after IUnknown's three; every result but the names' and the
// listener's is a status code, 0 for success.
struct Quiven4AudioControl : IUnknown {
  virtual LONG STDMETHODCALLTYPE IsBankEnabled(uint32_t bankType, uint32_t direction, uint8_t* enabled) = 0;
  virtual LONG STDMETHODCALLTYPE SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) = 0;
  virtual LONG STDMETHODCALLTYPE GetPhonesAssign(uint32_t* value) = 0;
  virtual LONG STDMETHODCALLTYPE SetPhonesAssign(uint32_t value) = 0;
  virtual LONG STDMETHODCALLTYPE GetOptionItemName(uint32_t option, uint32_t index, WCHAR* name,
                                                   uint32_t capacity) = 0;
  virtual LONG STDMETHODCALLTYPE GetOptionValue(uint32_t option, uint32_t* index) = 0;
  virtual LONG STDMETHODCALLTYPE SetOptionValue(uint32_t option, uint32_t index) = 0;
  virtual LONG STDMETHODCALLTYPE SetListener(ZARNAsio::Quiven4AudioAPI::Listener* listener) = 0;
  virtual LONG STDMETHODCALLTYPE GetVersionString(uint32_t kind, WCHAR* text, uint32_t capacity) = 0;

 protected:
  ~Quiven4AudioControl() = default;
};
