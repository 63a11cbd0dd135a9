// The console's client of the Quiven4 interface's audio driver: the banks
// it exposes, the phones assignment, four option lists and version texts,
// and listeners told (on the UI thread) when any of these changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/UString.h"

namespace Orvanta {

// Bank types of the banks and of the enable masks' bit numbers.
inline constexpr uint32_t kBankAnalog = 0;
inline constexpr uint32_t kBankAESEBU = 1;
inline constexpr uint32_t kBankADAT = 2;
inline constexpr uint32_t kBankSDI = 3;
inline constexpr uint32_t kBankNone = 4;
// Directions.
inline constexpr uint32_t kAudioOutput = 0;
inline constexpr uint32_t kAudioInput = 1;
// The driver's option lists.
inline constexpr uint32_t kOptionSampleRateConvert = 0;
inline constexpr uint32_t kOptionAdditionalAudioDelay = 1;
inline constexpr uint32_t kOptionProgrammableMeters = 2;
inline constexpr uint32_t kOptionWordOut = 3;

class Quiven4AudioAPI {
 public:
  class Listener {
   public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // Leaves the API it is attached to.
    virtual ~Listener();
    virtual void SettingsChanged() = 0;
    Quiven4AudioAPI* GetAPI() const { return fAPI; }

   private:
    friend class Quiven4AudioAPI;
    Quiven4AudioAPI* fAPI = nullptr;
  };

  Quiven4AudioAPI() = default;
  Quiven4AudioAPI(const Quiven4AudioAPI&) = delete;
  Quiven4AudioAPI& operator=(const Quiven4AudioAPI&) = delete;
  virtual ~Quiven4AudioAPI();
  virtual bool IsOpen() = 0;
  virtual bool IsBankEnabled(uint32_t bankType, uint32_t direction) = 0;
  virtual long SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) = 0;
  virtual uint32_t GetPhonesAssign() = 0;
  virtual long SetPhonesAssign(uint32_t value) = 0;
  // False, and the text untouched, when the option has no item of the
  // index.
  virtual bool GetOptionItemName(uint32_t option, uint32_t index, UString& text) = 0;
  virtual uint32_t GetOptionValue(uint32_t option) = 0;
  virtual long SetOptionValue(uint32_t option, uint32_t index) = 0;
  virtual bool GetVersionString(uint32_t kind, UString& text);
  // Told the number of listeners after every change of the list.
  virtual void EnableNotifications(size_t count);

  // A listener may be added more than once; one removal removes every entry
  // of it.
  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);
  size_t GetListenerCount() const { return fListeners.size(); }

 protected:
  // SettingsChanged to every listener in list order; one that leaves while
  // the others are told is not told.
  void TellListeners();

 private:
  std::vector<Listener*> fListeners;
};

}  // namespace Orvanta
