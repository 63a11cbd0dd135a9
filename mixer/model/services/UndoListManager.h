// The undo service of one attached device. It groups the edits of one user
// gesture into one undo step: the first edit opens a named action, and the
// action ends 0.5 s after the last edit. Stand-in for the mixer controls'
// undo list manager until that subsystem lands; it has no undo list window
// and no menus of its own.
#pragma once

#include "framework/app/OrvantaMenuAdder.h"
#include "framework/app/Timer.h"
#include "framework/app/UndoItem.h"
#include "framework/app/UndoService.h"

class UString;

class UndoListManager : public Orvanta::UndoService,
                        public Orvanta::Timer,
                        public OrvantaMenuAdder {
 public:
  static constexpr double kGroupingSeconds = 0.5;
  static constexpr double kRestartSeconds = 0.1;

  UndoListManager();
  ~UndoListManager() override;

  // Opens an action named after the edit unless one is open, and restarts
  // the grouping timer (at most once per 0.1 s).
  void BeginGroupedAction(const UString& name);
  // Ends the open action now, as the timer does.
  void EndGroupedAction();
  bool IsGrouping() const { return fGrouping; }

  void TimerFired() override;

  int GetMenuCount() override { return 0; }
  Orvanta::OSMenuHandle GetMenu(int index) override;

 private:
  bool fGrouping = false;
  double fLastRestart = -1.0;
};
