// The undo list manager's grouping of edits into undo steps on the manual
// clock: one action per gesture, named after its first edit, its timer
// re-armed at most every 0.1 s, merged states, the history limit and the
// menu rebuild after each step.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/OSMenuHandle.h"
#include "framework/app/UndoItem.h"
#include "framework/app/Undoable.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/core/UString.h"
#include "mixer/controls/UndoListManager.h"

namespace {

using Orvanta::testing::AdvanceAndPump;

// The device controller's menu adder: counts the menu rebuilds asked of it.
class RecordingOwner : public OrvantaMenuAdder {
 public:
  void RebuildMenus() override { ++fRebuilds; }
  int GetMenuCount() override { return 0; }
  Orvanta::OSMenuHandle GetMenu(int) override { return Orvanta::OSMenuHandle(); }
  int fRebuilds = 0;
};

// A control value that records its edits as a Value does: the gesture
// begins before the items are posted.
class Fader : public Orvanta::Undoable {
 public:
  Fader(UndoListManager* undo, const char16_t* name) : fUndo(undo), fName(name) {
    SetUndoService(undo);
    undo->RegisterTarget(this);
  }
  void ApplyUndo(const Orvanta::UndoItem* item) override {
    fValue = static_cast<const Orvanta::NumberUndoItem*>(item)->GetValue();
  }
  void Edit(float value) {
    fUndo->BeginGroupedAction(fName);
    const float old = fValue;
    fValue = value;
    PostUndoItem(new Orvanta::NumberUndoItem(old), new Orvanta::NumberUndoItem(value));
  }
  float fValue = 0;

 private:
  UndoListManager* fUndo;
  UString fName;
};

class UndoListManagerTest : public Orvanta::testing::ManualClockTest {
 protected:
  std::string TopName() {
    auto& stack = fUndo.GetUndoStack();
    return stack.empty() ? std::string() : stack.back()->GetName().ToUTF8();
  }
  RecordingOwner fOwner;
  UndoListManager fUndo{&fOwner};
  Fader fGain{&fUndo, u"Set Gain"};
  Fader fPan{&fUndo, u"Set Pan"};
};

TEST_F(UndoListManagerTest, EditsCloseTogetherAreOneStepNamedAfterTheFirst) {
  EXPECT_EQ(fUndo.GetMenuCount(), 0);
  fGain.Edit(1);
  const double firstArm = fUndo.GetLastArmTime();
  EXPECT_GT(firstArm, 0);
  AdvanceAndPump(50);
  fPan.Edit(-0.5f);  // 0.05 s later: joins, and leaves the timer alone
  EXPECT_EQ(fUndo.GetLastArmTime(), firstArm);
  EXPECT_TRUE(fUndo.IsGrouping());
  // The timer armed by the first edit ends the step 0.5 s after it.
  AdvanceAndPump(440);
  EXPECT_TRUE(fUndo.IsGrouping());
  AdvanceAndPump(10);
  EXPECT_FALSE(fUndo.IsGrouping());
  EXPECT_EQ(fUndo.GetLastArmTime(), 0);
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u);
  EXPECT_EQ(TopName(), "Set Gain");
  EXPECT_EQ(fUndo.GetUndoStack().back()->GetEntryCount(), 2u);
  EXPECT_EQ(fOwner.fRebuilds, 1);
}

TEST_F(UndoListManagerTest, AGestureOfManyEditsIsOneStepEndingHalfASecondAfterItsLast) {
  for (int i = 1; i <= 10; ++i) {
    fGain.Edit(float(i));
    AdvanceAndPump(200);
    ASSERT_TRUE(fUndo.IsGrouping()) << i;
  }
  // The last edit (at 1.8 s) re-armed the timer: it fires at 2.3 s.
  AdvanceAndPump(250);
  EXPECT_TRUE(fUndo.IsGrouping());
  AdvanceAndPump(50);
  EXPECT_FALSE(fUndo.IsGrouping());
  ASSERT_EQ(fUndo.GetUndoStack().size(), 1u);
  EXPECT_EQ(fOwner.fRebuilds, 1);
  // The step keeps the state before the first edit and after the last.
  fUndo.Undo();
  EXPECT_EQ(fGain.fValue, 0.0f);
  fUndo.Redo();
  EXPECT_EQ(fGain.fValue, 10.0f);
}

TEST_F(UndoListManagerTest, EditsFurtherApartAreSeparateStepsEachRebuildingTheMenus) {
  fGain.Edit(1);
  AdvanceAndPump(600);
  EXPECT_FALSE(fUndo.IsGrouping());
  EXPECT_EQ(fOwner.fRebuilds, 1);
  fPan.Edit(0.25f);
  AdvanceAndPump(600);
  EXPECT_EQ(fOwner.fRebuilds, 2);
  ASSERT_EQ(fUndo.GetUndoStack().size(), 2u);
  EXPECT_EQ(fUndo.GetUndoStack()[0]->GetName().ToUTF8(), "Set Gain");
  EXPECT_EQ(TopName(), "Set Pan");
  UString undoText, redoText;
  fUndo.GetMenuTexts(undoText, redoText);
  EXPECT_EQ(undoText.ToUTF8(), "Set Pan");
}

TEST_F(UndoListManagerTest, AnExpiryWithNothingOpenOnlyClearsTheTime) {
  fGain.Edit(1);
  AdvanceAndPump(600);
  ASSERT_EQ(fOwner.fRebuilds, 1);
  fUndo.EndGroupedAction();
  EXPECT_EQ(fOwner.fRebuilds, 1);
  EXPECT_EQ(fUndo.GetUndoStack().size(), 1u);
  EXPECT_EQ(fUndo.GetLastArmTime(), 0);
  EXPECT_FALSE(fUndo.IsGrouping());
  // A step ended by hand stops its timer: nothing fires later.
  fGain.Edit(2);
  fUndo.EndGroupedAction();
  EXPECT_EQ(fOwner.fRebuilds, 2);
  AdvanceAndPump(1000);
  EXPECT_EQ(fOwner.fRebuilds, 2);
  EXPECT_EQ(fUndo.GetUndoStack().size(), 2u);
}

TEST_F(UndoListManagerTest, AGestureWithoutItemsLeavesTheStacksAlone) {
  fGain.Edit(1);
  AdvanceAndPump(600);
  fUndo.Undo();
  ASSERT_EQ(fUndo.GetRedoStack().size(), 1u);
  fUndo.BeginGroupedAction(UString(u"Nothing"));
  AdvanceAndPump(600);
  EXPECT_FALSE(fUndo.IsGrouping());
  EXPECT_TRUE(fUndo.GetUndoStack().empty());
  EXPECT_EQ(fUndo.GetRedoStack().size(), 1u);
  // A real step after an undo empties the redo stack.
  fPan.Edit(1);
  AdvanceAndPump(600);
  EXPECT_TRUE(fUndo.GetRedoStack().empty());
  EXPECT_EQ(fUndo.GetUndoStack().size(), 1u);
}

TEST_F(UndoListManagerTest, TheHistoryKeepsTheLastTenSteps) {
  for (int i = 1; i <= 11; ++i) {
    fGain.Edit(float(i));
    AdvanceAndPump(600);
  }
  ASSERT_EQ(fUndo.GetUndoStack().size(), 10u);
  EXPECT_EQ(fOwner.fRebuilds, 11);
  while (!fUndo.GetUndoStack().empty()) fUndo.Undo();
  // The first step (0 -> 1) is gone; the oldest kept one undoes to 1.
  EXPECT_EQ(fGain.fValue, 1.0f);
}

TEST(UndoListManagerLifetime, DestroyedWhileGroupingNeverFires) {
  platform::testing::ScopedManualClock clock;
  Orvanta::testing::DrainQueue();
  RecordingOwner owner;
  {
    UndoListManager undo(&owner);
    undo.BeginGroupedAction(UString(u"Set Gain"));
    EXPECT_TRUE(undo.IsGrouping());
  }
  AdvanceAndPump(1000);
  EXPECT_EQ(owner.fRebuilds, 0);
}

}  // namespace
