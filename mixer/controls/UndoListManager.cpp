#include "mixer/controls/UndoListManager.h"

#include <cmath>

#include "framework/app/OSMenuHandle.h"
#include "framework/app/TimeBase.h"
#include "framework/core/UString.h"

UndoListManager::UndoListManager(OrvantaMenuAdder* owner) : OrvantaMenuAdder(owner) {}

UndoListManager::~UndoListManager() { Stop(); }

void UndoListManager::BeginGroupedAction(const UString& name) {
  if (!fGroupOpen) {
    BeginAction(name);
    fGroupOpen = true;
  }
  const double t = Orvanta::GetCurrentTime() + kGroupingSeconds;
  if (std::fabs(t - fLastArmTime) > kRearmSeconds) {
    SetInterval(kGroupingSeconds);
    Start(false);
    fLastArmTime = t;
  }
}

void UndoListManager::EndGroupedAction() {
  Stop();
  fLastArmTime = 0;
  if (!fGroupOpen) return;
  EndAction();
  fGroupOpen = false;
  RebuildMenus();
}

void UndoListManager::TimerFired() { EndGroupedAction(); }

Orvanta::OSMenuHandle UndoListManager::GetMenu(int) { return Orvanta::OSMenuHandle(); }
