#include "mixer/model/services/UndoListManager.h"

#include "framework/app/OSMenuHandle.h"
#include "framework/app/TimeBase.h"
#include "framework/core/UString.h"

UndoListManager::UndoListManager() { SetInterval(kGroupingSeconds); }

UndoListManager::~UndoListManager() { Stop(); }

void UndoListManager::BeginGroupedAction(const UString& name) {
  if (!fGrouping) {
    BeginAction(name);
    fGrouping = true;
    fLastRestart = -1.0;
  }
  const double now = Orvanta::GetCurrentTime();
  if (fLastRestart < 0 || now - fLastRestart >= kRestartSeconds) {
    fLastRestart = now;
    Start(true);
  }
}

void UndoListManager::EndGroupedAction() {
  Stop();
  if (!fGrouping) return;
  fGrouping = false;
  EndAction();
}

void UndoListManager::TimerFired() { EndGroupedAction(); }

Orvanta::OSMenuHandle UndoListManager::GetMenu(int) { return Orvanta::OSMenuHandle(); }
