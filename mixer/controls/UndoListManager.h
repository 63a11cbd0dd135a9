// The undo service of one attached device. It groups the edits of one user
// gesture into one undo step: the first edit opens an action named after
// it, and the action ends 0.4 to 0.5 s after the last edit, when the
// grouping timer fires. It adds no menus of its own; ending an action asks
// its owner to rebuild the menus so the Edit menu shows the new undo text.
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
  static constexpr double kRearmSeconds = 0.1;

  // The owner is the menu adder of the device's controller.
  explicit UndoListManager(OrvantaMenuAdder* owner = nullptr);
  ~UndoListManager() override;

  // Opens an action with the name unless one is open, and re-arms the
  // grouping timer unless it was armed less than 0.1 s ago.
  void BeginGroupedAction(const UString& name);
  // Stops the timer and ends the open action, as the timer does.
  void EndGroupedAction();
  bool IsGrouping() const { return fGroupOpen; }
  // The time (seconds, framework clock) + 0.5 at which the timer was last
  // armed; 0 when it is not.
  double GetLastArmTime() const { return fLastArmTime; }

  void TimerFired() override;

  int GetMenuCount() override { return 0; }
  Orvanta::OSMenuHandle GetMenu(int index) override;

 private:
  bool fGroupOpen = false;
  double fLastArmTime = 0;
};
