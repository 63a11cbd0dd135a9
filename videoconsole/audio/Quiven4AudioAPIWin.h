// The Quiven4 audio client over the driver's control object: each call is
// passed on with its arguments brought into the ranges the object takes,
// and the object's change notifications, which may come on any of its
// threads, are gathered by a one-shot timer into one pass of the listeners
// on the UI thread, 50 ms after the last of a burst.
#pragma once

#include <memory>

#include "framework/app/Timer.h"
#include "videoconsole/audio/Quiven4AudioAPI.h"
#include "videoconsole/audio/Quiven4AudioControl.h"

namespace Orvanta {

class Quiven4AudioAPIWin : public Quiven4AudioAPI, public ZARNAsio::Quiven4AudioAPI::Listener, public Timer {
 public:
  static constexpr double kCoalesceSeconds = 0.05;

  // Holds a reference of its own on the control.
  explicit Quiven4AudioAPIWin(Quiven4AudioControl* control);
  ~Quiven4AudioAPIWin() override;

  // Creates the driver's object of its registered class and asks it for
  // the control interface; null when either fails.
  static std::unique_ptr<Quiven4AudioAPIWin> Create();

  bool IsOpen() override;
  bool IsBankEnabled(uint32_t bankType, uint32_t direction) override;
  long SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) override;
  uint32_t GetPhonesAssign() override;
  long SetPhonesAssign(uint32_t value) override;
  bool GetOptionItemName(uint32_t option, uint32_t index, UString& text) override;
  uint32_t GetOptionValue(uint32_t option) override;
  long SetOptionValue(uint32_t option, uint32_t index) override;
  bool GetVersionString(uint32_t kind, UString& text) override;
  void EnableNotifications(size_t count) override;

  // The control object's notification (any thread).
  void Notify() override;
  // The coalescing timer's expiry (UI thread).
  void TimerFired() override;

 private:
  Quiven4AudioControl* fControl;
};

}  // namespace Orvanta
